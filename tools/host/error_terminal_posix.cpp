/*
 * Reports whether standard error is a terminal, and its width: the kernel's window size when it
 * gives one, else what COLUMNS holds.
 */
#include "tools/host/error_terminal.h"

#include "tools/host/numbers.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace host
{

bool errorStreamIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int errorTerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    {
        return size.ws_col;
    }
    return columnsOfEnvironment(std::getenv("COLUMNS"));
}

} // namespace host
