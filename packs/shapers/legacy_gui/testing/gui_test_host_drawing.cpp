// GuiTestHost's drawing, through the Cairo form.

#include "packs/shapers/legacy_gui/testing/gui_test_host.h"

#include "drawing/cairo/graphics_context.h"

namespace shaper_testing
{

int32_t GuiTestHost::render(int32_t width, int32_t height)
{
    const MP1_RECT rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    graphics_->placeInRect(&rect);
    // Each render frees the previous image, so pixel() reads only the latest one.
    if (image_ != nullptr)
        cairo_surface_destroy(image_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    log = DrawLog{};
    int32_t result = vexa::MP_FAIL;
    {
        // The block ends the context and its wrapper before cairo_surface_flush, which finishes
        // pending drawing so pixel() can read the image's bytes directly.
        vexa::drawing::GraphicsContext context(&drawingFactory, image_);
        VexaDrawing_API::IMpDeviceContext* recording = newRecordingContext(&context, log);
        result = graphics_->renderTo(recording);
        deleteRecordingContext(recording);
    }
    cairo_surface_flush(image_);
    return result;
}

uint32_t GuiTestHost::pixel(int32_t x, int32_t y) const
{
    // ARGB32 stores 4 bytes per pixel and rows are stride bytes apart; x and y must lie inside the
    // last render's size.
    const uint8_t* p =
        cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_) + x * 4;
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return value;
}

} // namespace shaper_testing
