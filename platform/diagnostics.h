#pragma once
// Diagnostic text for developers, on the process's standard error: a host's (or a tool's) standard
// output may be data, which no diagnostic may mix into.

namespace platform
{

// printf-style text to standard error, flushed at once. Numbers are printed in the "C" locale
// whatever locale the host has set. [any thread]
[[gnu::format(printf, 1, 2)]] void printDiagnostic(const char* format, ...);

} // namespace platform
