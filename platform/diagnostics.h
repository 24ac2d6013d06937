#pragma once
// Diagnostic text for developers, on the process's standard output.

namespace platform
{

// printf-style text to standard output, flushed at once. Numbers are printed in the "C" locale
// whatever locale the host has set. [any thread]
[[gnu::format(printf, 1, 2)]] void printDiagnostic(const char* format, ...);

} // namespace platform
