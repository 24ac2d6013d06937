#pragma once
// Four-character ids: the message ids of queue messages (and the words of fxp program files).

#include <cstddef>
#include <cstdint>

// ((c0 * 256 + c1) * 256 + c2) * 256 + c3, each character taken as a signed 8-bit value; for ASCII
// ids c0 lands in the most significant byte. makeFourCharId('p', 'p', 'c', 0) == 0x70706300.
constexpr int32_t makeFourCharId(char c0, char c1, char c2, char c3)
{
    const int64_t v =
        ((static_cast<int64_t>(static_cast<signed char>(c0)) * 256 + static_cast<signed char>(c1)) * 256 +
         static_cast<signed char>(c2)) *
            256 +
        static_cast<signed char>(c3);
    return static_cast<int32_t>(static_cast<uint32_t>(v)); // wraps like 32-bit arithmetic
}

// From a literal of four characters ("lern") or of three, whose terminating zero is the fourth
// ("ppc" == 0x70706300).
template <std::size_t N>
requires(N == 4 || N == 5) constexpr int32_t makeFourCharId(const char (&id)[N])
{
    return makeFourCharId(id[0], id[1], id[2], id[3]);
}
