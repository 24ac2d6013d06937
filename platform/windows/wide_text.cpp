/*
 * Converts between UTF-8 and UTF-16 with the Windows API in two passes: the first measures the
 * result, the second fills it.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace platform::windows
{

std::wstring toWide(std::string_view utf8)
{
    // The API takes an int length. Empty input or input longer than INT_MAX gives an empty result.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    // A failed measurement leaves an empty string and skips the second pass.
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::wstring toWidePath(std::string_view utf8Path)
{
    std::wstring wide = toWide(utf8Path);
    for (wchar_t& c : wide)
    {
        // For example, "a/b" becomes "a\\b".
        if (c == L'/')
            c = L'\\';
    }
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace platform::windows
