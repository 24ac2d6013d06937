#pragma once
// Copying texts into the fixed-size fields of the interface records: always terminated, cut to
// the field's capacity minus one.

#include "vst/types.h"

#include <cstddef>
#include <string_view>

namespace vst3
{

// Copies at most capacity - 1 bytes of `text` and a terminator into `to`; capacity > 0.
void copyText(char8* to, std::size_t capacity, std::string_view text);

// Copies at most capacity - 1 units of `text` and a terminator into `to`; capacity > 0.
void copyText(char16* to, std::size_t capacity, std::u16string_view text);

template <std::size_t N> void copyText(char8 (&to)[N], std::string_view text)
{
    copyText(to, N, text);
}

template <std::size_t N> void copyText(char16 (&to)[N], std::u16string_view text)
{
    copyText(to, N, text);
}

// The zero-terminated UTF-16 text at `text` (null gives an empty view).
std::u16string_view textView(const char16* text);

} // namespace vst3
