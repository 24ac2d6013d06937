#include "platform/diagnostics.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

#include "platform/windows/wide_text.h"

namespace platform
{

void printDiagnostic(const char* format, ...)
{
    // The runtime's own "C" locale: numbers print with a point whatever locale the host has set.
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = _vscprintf_l(format, cLocale, measuring);
    va_end(measuring);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        _vsnprintf_l(text.data(), text.size(), format, cLocale, arguments);
    va_end(arguments);
    std::fputs(text.data(), stderr);
    std::fflush(stderr);
    // A debugger shows what a plug-in prints, where a host has no console.
    OutputDebugStringW(windows::toWide(text.data()).c_str());
}

} // namespace platform
