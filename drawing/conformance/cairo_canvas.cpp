// The canvas on the Cairo form: an ARGB32 image surface under an 8-bit context, with the tests'
// pinned fonts.

#include "drawing/conformance/canvas.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "drawing/cairo/testing/drawing_test_setup.h"

#include <cairo.h>

namespace drawing_conformance
{

// The Cairo form's state behind a canvas: the image surface and a context drawing into it, built
// in declaration order, so the image exists before the context uses it.
struct Canvas::Form
{
    explicit Form(cairo_surface_t* image) : image(image), context(&factory(), image) {}
    // The form owns the surface; members are destroyed in reverse, so the context goes before the
    // surface is destroyed.
    ~Form() { cairo_surface_destroy(image); }

    static vexa::drawing::Factory& factory()
    {
        // One factory for the process, made on first use and never deleted; the test fonts are set
        // inside its initialiser, so fontconfig reads their configuration before the factory first
        // uses it.
        static vexa::drawing::Factory* shared = []
        {
            drawing_testing::useTestFonts();
            return new vexa::drawing::Factory();
        }();
        return *shared;
    }

    cairo_surface_t* image;
    vexa::drawing::GraphicsContext_Win7 context;
};

Canvas::Canvas(int32_t width, int32_t height)
    : form_(std::make_unique<Form>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))),
      width_(width), height_(height)
{
    form_->context.beginDraw();
}

Canvas::~Canvas() = default;

VexaDrawing_API::IMpFactory2& Canvas::factory()
{
    return Form::factory();
}

VexaDrawing_API::IMpDeviceContext& Canvas::context()
{
    return form_->context;
}

int32_t Canvas::finish()
{
    return form_->context.endDraw();
}

Pixel Canvas::pixel(int32_t x, int32_t y) const
{
    // Coordinates outside the image give transparent instead of reading past the surface data.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    const drawing_testing::Pixel p = drawing_testing::pixelAt(form_->image, x, y);
    // The two Pixel types are distinct, so the fields are copied by name.
    return {p.b, p.g, p.r, p.a};
}

bool Canvas::save(const std::string& path) const
{
    return cairo_surface_write_to_png(form_->image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace drawing_conformance
