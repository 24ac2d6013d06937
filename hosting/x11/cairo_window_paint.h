#pragma once
// A paint into a window's Cairo back buffer (an ARGB32 image surface): the drawing layer's 8-bit
// context over it, at the window's scale. [UI thread]

#include "hosting/i_window_backend.h"

#include "drawing/cairo/graphics_context.h"

#include <cairo.h>

namespace VexaGuiHosting
{

class CairoWindowPaint final : public IWindowPaint
{
public:
    // `buffer` outlives the paint; `scaleX` and `scaleY` are the window's DPI / 96.
    CairoWindowPaint(vexa::drawing::Factory& factory, cairo_surface_t* buffer, double scaleX, double scaleY)
        : context_(&factory, (cairo_surface_set_device_scale(buffer, scaleX, scaleY), buffer))
    {
    }
    VexaDrawing_API::IMpDeviceContext& context() override { return context_; }

private:
    vexa::drawing::GraphicsContext_Win7 context_;
};

} // namespace VexaGuiHosting
