/*
 * Turns PNG bytes into a premultiplied ARGB32 Cairo surface with libpng's simplified API, and
 * sends any input to the PNG, JPEG or BMP decoder by its leading bytes. decodePng reads the header
 * first and refuses sizes larger than the input could encode. It then reads BGRA rows straight
 * into the surface's own buffer at Cairo's stride, premultiplies each colour byte by its alpha,
 * and marks the surface dirty. Every failure frees what has been made so far and returns null.
 */
#include "drawing/cairo/image_decoding.h"

#include "drawing/cairo/bitmap.h"

#include <png.h>

#include <cstring>

namespace vexa::drawing
{

cairo_surface_t* decodePng(const uint8_t* bytes, size_t size)
{
    png_image image;
    // The simplified API needs a zeroed png_image with its version set before the header is read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes, size) == 0)
        return nullptr;
    // Deflate packs at most 1,032 bytes into one, and the leanest pixels take one bit.
    constexpr int64_t kMostPixelsPerByte = 1032 * 8;
    // The cap grows with the input: a 100-byte file may declare at most 100 × 8,256 = 825,600
    // pixels.
    if (!imageSizeAllowed(image.width, image.height, static_cast<int64_t>(size) * kMostPixelsPerByte))
    {
        png_image_free(&image);
        return nullptr;
    }
    // On little-endian hosts this byte order is what Cairo's ARGB32 keeps in memory.
    image.format = PNG_FORMAT_BGRA;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                                          static_cast<int>(image.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    // Passing Cairo's stride lets each row land at the start of its padded surface row.
    if (png_image_finish_read(&image, nullptr, data, stride, nullptr) == 0)
    {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // libpng gives straight alpha, and Cairo expects colour already multiplied by alpha.
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint8_t *p = data + static_cast<ptrdiff_t>(y) * stride, *end = p + image.width * 4; p < end;
             p += 4)
            for (int32_t c = 0; c < 3; ++c)
                p[c] = premultiplyByte(p[c], p[3]);
    // This tells Cairo that its buffer was written directly.
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* decodeImage(const uint8_t* bytes, size_t size)
{
    static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each test checks for null and for enough bytes before it reads them.
    if (bytes != nullptr && size >= sizeof kPngSignature &&
        std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return decodePng(bytes, size);
    if (bytes != nullptr && size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return decodeJpeg(bytes, size);
    if (bytes != nullptr && size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return decodeBmp(bytes, size);
    return nullptr;
}

} // namespace vexa::drawing
