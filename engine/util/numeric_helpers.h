#pragma once
// Small numeric helpers. [any thread, no allocation]

#include <cstdint>

// True for a non-zero float whose exponent field is zero, of either sign.
bool isDenormalFloat(float value);

// rate * (ms / 1000) + rate * (ms % 1000) / 1000 in 64-bit integers, truncating towards zero, so
// long times lose no precision.
int64_t millisecondsToSamples(int32_t milliseconds, int32_t sampleRate);

// Reverses the byte order of each of `count` words in place (big-endian file fields).
void byteSwap32Array(int32_t* words, int32_t count);
