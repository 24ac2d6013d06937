/*
 * Converts text between UTF-8 and UTF-16 with the Windows code-page calls, each conversion in two
 * passes: the first sizes the result, the second fills it.
 */
#include "drawing/direct2d/wide_text.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace vexa::drawing
{

std::wstring wideText(const char* text, int32_t byteLength)
{
    if (text == nullptr)
        return {};
    const size_t length = byteLength < 0 ? std::strlen(text) : static_cast<size_t>(byteLength);
    // Longer input gives empty text, so the `int` casts below cannot overflow; empty input skips
    // both calls.
    if (length == 0 || length > INT_MAX / 2)
        return {};
    // With no buffer the call returns the number of UTF-16 units needed, or 0 on failure, which
    // then yields empty text.
    const int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(), count);
    return wide;
}

std::string narrowText(const wchar_t* text, size_t length)
{
    if (text == nullptr || length == 0 || length > INT_MAX / 4)
        return {};
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), count, nullptr, nullptr);
    return narrow;
}

std::wstring asciiLower(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

} // namespace vexa::drawing
