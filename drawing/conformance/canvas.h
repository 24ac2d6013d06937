#pragma once
// An off-screen picture drawn through the drawing API with whichever form the build has: the form's
// factory and an 8-bit context (colours stored sRGB-encoded, as on screen) over an image of its own.
// Tests written against it hold for both forms. [UI thread]

#include "sdk/drawing_api.h"

#include <cstdint>
#include <memory>
#include <string>

namespace drawing_conformance
{

struct Pixel
{
    uint8_t b, g, r, a; // as stored: premultiplied
    bool operator==(const Pixel&) const = default;
};

class Canvas
{
public:
    // An image of `width` x `height` pixels, cleared to transparent; drawing has begun.
    Canvas(int32_t width, int32_t height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The form's factory (the same for every canvas of the process's fonts).
    VexaDrawing_API::IMpFactory2& factory();
    VexaDrawing_API::IMpDeviceContext& context();
    // Ends drawing (the context's endDraw answer) so the pixels can be read; call once.
    int32_t finish();
    // After finish(); a pixel outside the image is transparent.
    Pixel pixel(int32_t x, int32_t y) const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Writes the image as a PNG file; false when it cannot.
    bool save(const std::string& path) const;

private:
    struct Form;
    std::unique_ptr<Form> form_;
    int32_t width_;
    int32_t height_;
};

} // namespace drawing_conformance
