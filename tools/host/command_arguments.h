#pragma once
// The program's arguments after its name, as UTF-8 (command_arguments_posix.cpp,
// command_arguments_windows.cpp).

#include <string>
#include <vector>

namespace host
{

// On Windows the narrow `argv` is in the ANSI code page, which cannot name every file: the
// arguments are taken from the wide command line instead.
std::vector<std::string> commandArguments(int argc, char** argv);

} // namespace host
