// Fuzz target of the image decoders: any bytes as a whole image file. A decoded image must be a
// surface within the size limits, with its pixels readable end to end.

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/image_decoding.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    cairo_surface_t* surface = vexa::drawing::decodeImage(data, size);
    if (surface == nullptr)
        return 0;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        std::abort();
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0 || width > vexa::drawing::kMaxImageSide ||
        height > vexa::drawing::kMaxImageSide ||
        static_cast<int64_t>(width) * height > vexa::drawing::kMaxImagePixels || pixels == nullptr)
        std::abort();
    unsigned sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            sum += pixels[y * stride + x];
    cairo_surface_destroy(surface);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
