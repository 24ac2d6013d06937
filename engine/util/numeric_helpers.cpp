/*
 * Small bit and integer helpers: a denormal test on a float's raw bits, a 64-bit
 * milliseconds-to-samples conversion, and an in-place 32-bit byte swap.
 */
#include "engine/util/numeric_helpers.h"

#include <bit>

bool isDenormalFloat(float value)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

int64_t millisecondsToSamples(int32_t milliseconds, int32_t sampleRate)
{
    const int64_t rate = sampleRate;
    // 1500 ms at 44100 Hz: 44100 * 1 + 44100 * 500 / 1000 = 66150.
    return rate * (milliseconds / 1000) + rate * (milliseconds % 1000) / 1000;
}

void byteSwap32Array(int32_t* words, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const auto w = static_cast<uint32_t>(words[i]);
        words[i] =
            static_cast<int32_t>((w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24));
    }
}
