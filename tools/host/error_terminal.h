#pragma once
// Whether the process's standard error is a terminal a user watches (error_terminal_posix.cpp,
// error_terminal_windows.cpp): only there does ts_host draw progress that rewrites its own line, and
// how wide that terminal is, so that the line fits it.

namespace host
{

// POSIX: isatty. Windows: a console (GetConsoleMode succeeds), never a file, a pipe or NUL.
bool errorStreamIsTerminal();

// The standard error terminal's width in columns now, which may change while the process runs;
// 0 when it is not known. POSIX: the terminal's window size (TIOCGWINSZ), else the environment's
// COLUMNS. Windows: the console window's width, else COLUMNS. [any thread]
int errorTerminalColumns();

} // namespace host
