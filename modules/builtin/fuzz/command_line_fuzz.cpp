// Fuzz target of the "OS Command" text splitter: any bytes as a command text. An accepted text must
// give an absolute program and arguments without control characters; a refused one no arguments.

#include "modules/builtin/files/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const CommandLine line = parseCommandLine(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!line.error.empty())
    {
        if (!line.arguments.empty())
            std::abort();
        return 0;
    }
    if (!line.arguments.empty() && (line.arguments.front().empty() || line.arguments.front().front() != '/'))
        std::abort();
    size_t total = 0;
    for (const std::string& argument : line.arguments)
    {
        for (char c : argument)
        {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                std::abort();
        }
        total += argument.size();
    }
    if (total > size)
        std::abort();
    return 0;
}
