/*
 * Writes a printf-style message to standard error and flushes it, formatting under the C locale on
 * the calling thread so numbers read the same whatever locale the program set.
 */
#include "platform/diagnostics.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>

namespace platform
{

void printDiagnostic(const char* format, ...)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = cLocale != nullptr ? uselocale(cLocale) : nullptr; // this thread only
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);
    if (previous != nullptr)
        uselocale(previous);
}

} // namespace platform
