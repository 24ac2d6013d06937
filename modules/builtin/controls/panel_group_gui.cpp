/*
 * Draws a group frame in four layers: the face, a title band with only its top corners rounded,
 * the rim, then the title. Changing the title pin marks the whole view dirty, so the frame is
 * drawn again.
 */
#include "modules/builtin/controls/panel_group_gui.h"

#include "engine/util/utf8.h"
#include "modules/builtin/controls/panel_control_drawing.h"

using namespace VexaDrawing_API;
using namespace panel_controls;

namespace
{
constexpr Srgb kGroupFace{224, 224, 224};
constexpr Srgb kTitleBand{196, 204, 214};
constexpr float kCorner = 5.0f;
} // namespace

PanelGroupGui::PanelGroupGui()
{
    // Any new title value calls `redraw`, which asks the host to repaint the whole view.
    registerPin(kTitlePin, title_, &PanelGroupGui::redraw);
}

void PanelGroupGui::redraw(int32_t)
{
    if (vexa_gui::IMpGraphicsHost* host = getGraphicsHost())
        host->markDirty(nullptr);
}

int32_t PanelGroupGui::renderTo(IMpDeviceContext* context)
{
    ContextHandle g(context);
    if (!g)
        return vexa::MP_FAIL;
    const MP1_RECT& r = getRect();
    const float width = r.right - r.left;
    const float height = r.bottom - r.top;
    auto face = brush(g, kGroupFace);
    auto band = brush(g, kTitleBand);
    auto rim = brush(g, kFrameColour);
    if (!face || !band || !rim)
        return vexa::MP_FAIL;
    // With the edges inset by half a unit, the 1-unit rim drawn on them spans 0 to 1 at the left
    // and top, so it stays inside the view.
    const MP1_ROUNDED_RECT frame{{0.5f, 0.5f, width - 0.5f, height - 0.5f}, kCorner, kCorner};
    g->fillRoundedRectangle(&frame, face.get());
    const MP1_ROUNDED_RECT title{{0.5f, 0.5f, width - 0.5f, kTitleHeight}, kCorner, kCorner};
    g->fillRoundedRectangle(&title, band.get());
    // The band is rounded at all four corners, so this rectangle covers its lower part and squares
    // it off; with a title height of 18 and corners of 5 it covers y 13 to 18.
    const MP1_RECT squareBottom{0.5f, kTitleHeight - kCorner, width - 0.5f, kTitleHeight};
    g->fillRectangle(&squareBottom, band.get());
    // The rim is drawn after both fills so that neither of them covers it.
    g->drawRoundedRectangle(&frame, rim.get(), 1.0f, nullptr);
    // The title starts from the left edge, inset 8 units on each side, at weight 700.
    drawText(g, encodeUtf8(title_.getValue()), {8.0f, 0.0f, width - 8.0f, kTitleHeight}, kTextColour, false,
             700);
    return vexa::MP_OK;
}
