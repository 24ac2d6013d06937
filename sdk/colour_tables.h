#pragma once
// Shared sRGB colour tables of the drawing helpers, one set per binary (the plug-in and every pack
// keep their own copy of the SDK). Each binary fills its set while it loads, before any of its code
// can draw, and never writes it again. [any thread, read only]

#include "sdk/drawing_api.h"

#include <cstdint>

namespace VexaDrawing_API
{

// Entry i: the linear-light value of the 8-bit sRGB code i (entry 0 is 0, entry 255 is 1).
extern float srgbToLinearTable[256];
// Entry i (i >= 1): the linear value halfway between the codes i - 1 and i; entry 0 is 0.
extern float srgbThresholdTable[256];

// The 8-bit sRGB code of a linear value: the largest k in 1..255 whose threshold v exceeds, else 0
// (a value exactly on a threshold rounds down). A branch-free bisection of eight comparisons.
inline uint8_t linearToSrgbByte(float v)
{
    int32_t k = v > srgbThresholdTable[128] ? 128 : 0;
    for (int32_t step = 64; step > 0; step /= 2)
        k += v > srgbThresholdTable[k + step] ? step : 0;
    return static_cast<uint8_t>(k);
}

// A drawing colour from 8-bit sRGB components; alpha (0..1) is not converted.
inline MP1_COLOR colourFromSrgb(uint8_t r, uint8_t g, uint8_t b, float alpha = 1.0f)
{
    return MP1_COLOR{srgbToLinearTable[r], srgbToLinearTable[g], srgbToLinearTable[b], alpha};
}

} // namespace VexaDrawing_API
