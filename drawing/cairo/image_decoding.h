#pragma once
// Decoding of image files into premultiplied ARGB32 Cairo surfaces. [any thread]

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace vexa::drawing
{

// The image in `bytes` (PNG, JPEG or BMP, told apart by their first bytes), or null when it is not
// one we read, is damaged, or asks for a size imageSizeAllowed refuses.
cairo_surface_t* decodeImage(const uint8_t* bytes, size_t size);

// The decoders behind decodeImage, each for its own format and with its checks.
cairo_surface_t* decodePng(const uint8_t* bytes, size_t size);
cairo_surface_t* decodeJpeg(const uint8_t* bytes, size_t size);
cairo_surface_t* decodeBmp(const uint8_t* bytes, size_t size);

} // namespace vexa::drawing
