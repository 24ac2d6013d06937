#pragma once
// The one pair of conversions between our UTF-8 text and the UTF-16 of the Windows API.

#include <string>
#include <string_view>

namespace platform::windows
{

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring toWide(std::string_view utf8);

// toWide with every "/" turned into "\\": a path as the wide file APIs take it.
std::wstring toWidePath(std::string_view utf8Path);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view wide);

} // namespace platform::windows
