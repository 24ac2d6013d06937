/*
 * Makes the drawing objects the panel controls share: `brush` turns sRGB levels into a new solid
 * brush on each call, and `drawText` makes a text format for each call, sets its alignment and
 * draws the string clipped to the rectangle.
 */
#include "modules/builtin/controls/panel_control_drawing.h"

#include "sdk/colour_tables.h"

namespace panel_controls
{
using namespace VexaDrawing_API;

ApiHandle<IMpSolidColorBrush> brush(ContextHandle& g, Srgb colour)
{
    return g.createSolidColorBrush(colourFromSrgb(colour.r, colour.g, colour.b));
}

void drawText(ContextHandle& g, std::string_view text, const MP1_RECT& rect, Srgb colour, bool centred,
              int32_t weight)
{
    // Empty text, or a rectangle with no width or height or with its edges reversed, returns here
    // before any format or brush is made.
    if (text.empty() || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    auto format = g.getFactory().createTextFormat(kTextSize, kFontFamily, weight);
    auto ink = brush(g, colour);
    if (!format || !ink)
        return;
    format->setTextAlignment(centred ? MP1_TEXT_ALIGNMENT_CENTER : MP1_TEXT_ALIGNMENT_LEADING);
    format->setParagraphAlignment(MP1_PARAGRAPH_ALIGNMENT_CENTER);
    format->setWordWrapping(MP1_WORD_WRAPPING_NO_WRAP);
    g->drawText(text.data(), static_cast<int32_t>(text.size()), format.get(), &rect, ink.get(),
                MP1_DRAW_TEXT_OPTIONS_CLIP);
}

} // namespace panel_controls
