#pragma once
// Text at the Windows API boundary: UTF-8 in, UTF-16 out and back. [any thread]

#include <cstdint>
#include <string>

namespace vexa::drawing
{

// `text` as UTF-16; a negative length reads to the terminating zero; invalid sequences become
// replacement characters; null is empty.
std::wstring wideText(const char* text, int32_t byteLength = -1);
std::string narrowText(const wchar_t* text, size_t length);
// `text` with its ASCII letters lower-cased.
std::wstring asciiLower(std::wstring text);

} // namespace vexa::drawing
