/*
 * Copies every argument after the program name, unchanged.
 */
#include "tools/host/command_arguments.h"

namespace host
{

std::vector<std::string> commandArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace host
