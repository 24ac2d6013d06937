#pragma once
// What several of the wrapper's role files share; nothing outside the wrapper includes it.

#include "engine/util/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vst2_wrapper_internal
{
// MIDI channels of one event bus.
constexpr int32_t kMidiChannels = 16;

// Copies `text` as UTF-8 into `to`, at most capacity - 1 bytes and a terminator, never cutting a
// character in two.
inline void copyUtf8(char* to, std::size_t capacity, std::u16string_view text)
{
    const std::string utf8 = encodeUtf8(text);
    std::size_t n = std::min(utf8.size(), capacity - 1);
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
    {
        --n;
    }
    std::memcpy(to, utf8.data(), n);
    to[n] = 0;
}
} // namespace vst2_wrapper_internal
