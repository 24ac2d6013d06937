/*
 * Rebuilds the arguments from the wide command line, skipping the program name, and converts each
 * to UTF-8. The narrow argv is used only when that parsing fails.
 */
#include "tools/host/command_arguments.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <shellapi.h>

namespace host
{

std::vector<std::string> commandArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
    {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
    {
        arguments.push_back(platform::windows::toUtf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

} // namespace host
