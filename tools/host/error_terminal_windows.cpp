/*
 * On Windows, standard error counts as a terminal only when its handle is a console. Its width is
 * the console window's visible columns, or else what COLUMNS holds.
 */
#include "tools/host/error_terminal.h"

#include "tools/host/numbers.h"

#include <windows.h>

#include <cstdlib>

namespace host
{

bool errorStreamIsTerminal()
{
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

int errorTerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        GetConsoleScreenBufferInfo(handle, &info) != 0 && info.srWindow.Right >= info.srWindow.Left)
    {
        // Left and Right are both inclusive window coordinates, so Left 0 and Right 119 give 120
        // columns.
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return columnsOfEnvironment(std::getenv("COLUMNS"));
}

} // namespace host
