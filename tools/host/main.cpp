// ts_host: the command-line VST3 host (see command_line.h).

#include "platform/replace_file.h"
#include "tools/host/command_arguments.h"
#include "tools/host/command_line.h"
#include "tools/host/error_terminal.h"

#include <iostream>

// The exit status is whatever runHost returns; the cleanup is armed first, before runHost can
// start writing any output file.
int main(int argc, char** argv)
{
    platform::removeUnfinishedFilesWhenStopped();
    return host::runHost(host::commandArguments(argc, argv), std::cout, std::cerr,
                         host::errorStreamIsTerminal());
}
