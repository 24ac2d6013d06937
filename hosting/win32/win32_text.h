#pragma once
// Text at the Windows API: UTF-16 in wchar_t (16 bits there), converted from our UTF-8 and
// char16_t text here only. [any thread]

#include "engine/util/utf8.h"

#include <string>
#include <string_view>

namespace VexaGuiHosting
{

inline std::wstring toWide(std::string_view utf8)
{
    const std::u16string text = decodeUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

inline std::wstring toWide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

inline std::string fromWide(std::wstring_view wide)
{
    const std::u16string text(wide.begin(), wide.end());
    return encodeUtf8(text);
}

} // namespace VexaGuiHosting
