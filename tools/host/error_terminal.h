#pragma once
// Whether the process's standard error is a terminal a user watches (error_terminal_posix.cpp,
// error_terminal_windows.cpp): only there does ts_host draw progress that rewrites its own line.

namespace host
{

// POSIX: isatty. Windows: a console (GetConsoleMode succeeds), never a file, a pipe or NUL.
bool errorStreamIsTerminal();

} // namespace host
