#include "tools/host/error_terminal.h"

#include <unistd.h>

namespace host
{

bool errorStreamIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

} // namespace host
