/*
 * Points fontconfig at the tests' configuration and reads one stored pixel straight from an image
 * surface's memory.
 */
#include "drawing/cairo/testing/drawing_test_setup.h"

#include <cstdlib>

namespace drawing_testing
{

void useTestFonts()
{
    setenv("FONTCONFIG_FILE", TS_TEST_FONTS_CONF, 1);
}

Pixel pixelAt(cairo_surface_t* surface, int32_t x, int32_t y)
{
    // Flushing first makes drawing still pending in Cairo show in the raw data.
    cairo_surface_flush(surface);
    const uint8_t* p =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace drawing_testing
