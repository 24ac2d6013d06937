#pragma once
// Set-up shared by the drawing tests: pinned fonts and pixel reading.

#include <cairo.h>

#include <cstdint>

namespace drawing_testing
{

// Points fontconfig at the tests' own configuration (before its first use). Call from every test
// suite's set-up.
void useTestFonts();

struct Pixel
{
    uint8_t b, g, r, a;
    bool operator==(const Pixel&) const = default;
};

// The stored (premultiplied) pixel of an ARGB32 image surface.
Pixel pixelAt(cairo_surface_t* surface, int32_t x, int32_t y);

} // namespace drawing_testing
