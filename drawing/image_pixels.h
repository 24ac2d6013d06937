#pragma once
// What both forms share about stored colours and images in memory (32 bits per pixel, bytes blue,
// green, red, alpha, colour premultiplied): the 8-bit target's colour encoding, the images' size
// limit and their pixel arithmetic, with the same rounding everywhere, so that colours and images
// come out alike on either. [any thread]

#include "sdk/colour_tables.h"
#include "sdk/drawing_api.h"

#include <algorithm>
#include <cstdint>

namespace vexa::drawing
{

// The largest width or height of an image.
inline constexpr int32_t kMaxImageSide = 16384;
// The most pixels an image may have (64 MB in memory): many times a panel's skin at any scale.
inline constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;

// Whether an image file may be decoded to `width` x `height` pixels: each side 1..kMaxImageSide, at
// most kMaxImagePixels, and no more than `fileCanFill`, the most pixels its coded data can describe
// (a few bytes must not ask for a gigabyte).
inline bool imageSizeAllowed(int64_t width, int64_t height, int64_t fileCanFill)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= std::min(kMaxImagePixels, fileCanFill);
}

// Premultiplies one colour byte by alpha.
inline uint8_t premultiplyByte(uint32_t c, uint32_t a)
{
    const uint32_t t = c * a;
    return static_cast<uint8_t>((t + (t >> 8) + 1) >> 8);
}

// A colour as an 8-bit (non-sRGB) target stores it: each colour channel becomes its sRGB code over
// 255; alpha is kept.
inline MP1_COLOR srgbEncoded(const MP1_COLOR& c)
{
    constexpr float kByte = 0.003921569f; // 1/255
    return {VexaDrawing_API::linearToSrgbByte(c.r) * kByte, VexaDrawing_API::linearToSrgbByte(c.g) * kByte,
            VexaDrawing_API::linearToSrgbByte(c.b) * kByte, c.a};
}

// Calls `each` with the address of every pixel of whole rows (bytes past a row's last pixel too).
template <class Each> void forEachPixel(uint8_t* data, int32_t stride, int32_t height, Each each)
{
    const int64_t pixels = static_cast<int64_t>(stride) * height / 4;
    for (int64_t i = 0; i < pixels; ++i)
        each(data + i * 4);
}

// Straight alpha from premultiplied: each colour byte times 255 over alpha, truncated.
inline void unpremultiplyPixels(uint8_t* data, int32_t stride, int32_t height)
{
    forEachPixel(data, stride, height,
                 [](uint8_t* p)
                 {
                     if (const uint32_t a = p[3]; a != 0)
                         for (int32_t c = 0; c < 3; ++c)
                             p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, p[c] * 255u / a));
                 });
}

// Premultiplied from straight alpha; a transparent pixel's colour becomes 0.
inline void premultiplyPixels(uint8_t* data, int32_t stride, int32_t height)
{
    forEachPixel(data, stride, height,
                 [](uint8_t* p)
                 {
                     const uint32_t a = p[3];
                     for (int32_t c = 0; c < 3; ++c)
                         p[c] = a == 0 ? 0 : premultiplyByte(p[c], a);
                 });
}

// Re-premultiplies every partly transparent pixel in linear light, encoded back as sRGB: what an
// sRGB target blends correctly.
inline void premultiplyInLinearLight(uint8_t* data, int32_t stride, int32_t height)
{
    forEachPixel(data, stride, height,
                 [](uint8_t* p)
                 {
                     const uint8_t a = p[3];
                     if (a == 0 || a == 255)
                         return;
                     const float f = a * 0.003921569f, inverse = 1.0f / f;
                     for (int32_t c = 0; c < 3; ++c)
                     {
                         if (p[c] == 0)
                             continue;
                         // A colour above its alpha is not a premultiplied colour; it reads as full
                         // intensity.
                         const int32_t u = std::min(255, static_cast<int32_t>(p[c] * inverse + 0.5f));
                         p[c] = VexaDrawing_API::linearToSrgbByte(f * VexaDrawing_API::srgbToLinearTable[u]);
                     }
                 });
}

} // namespace vexa::drawing
