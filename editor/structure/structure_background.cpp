/*
 * Paints a structure view's background: a clear to grey 172, then, only when the x scale of the
 * current transform is above 0.5, grey 176 lines on the 12-unit grid inside the current clip. The
 * vertical and horizontal lines share one stepping lambda and stop at the same extent, so the grid
 * ends on a square whose side comes from the view's width alone.
 */
#include "editor/structure/structure_background.h"

#include "sdk/colour_tables.h"
#include "sdk/drawing_holders.h"

#include <algorithm>
#include <cmath>

namespace Tessorin2
{

namespace
{

constexpr float kGridStep = 12.0f;
constexpr int32_t kWideLineEvery = 5;
constexpr float kGridAboveZoom = 0.5f;

MP1_COLOR grey(uint8_t level)
{
    return VexaDrawing_API::colourFromSrgb(level, level, level);
}

} // namespace

void DrawStructureBackground(VexaDrawing_API::IMpDeviceContext* context, const MP1_RECT& bounds)
{
    const MP1_COLOR background = grey(172);
    context->clear(&background);
    MP1_MATRIX_3X2 transform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    context->getTransform(&transform);
    if (transform._11 <= kGridAboveZoom)
        return;
    const MP1_COLOR lineColour = grey(176);
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> brush;
    if (context->createSolidColorBrush(&lineColour, brush.put()) != 0 || !brush)
        return;
    MP1_RECT clip{};
    context->getCurrentClip(&clip);
    // The grid stops short of the far edge on a whole number of five-line groups.
    const float extent = std::floor((bounds.right - bounds.left - 48.0f) / 60.0f) * 60.0f + 24.0f;
    const float endX = std::min(clip.right, extent);
    const float endY = std::min(clip.bottom, extent);
    const auto lines = [&](float from, float to, auto&& draw)
    {
        // Line k sits at 12k - 1, with k starting at 2 or more: with clip.left 0, ceil(1/12) is 1,
        // so the first line is at 23, and k = 5 puts the first 2-wide line at 59.
        for (int32_t k = std::max(2, static_cast<int32_t>(std::ceil((from + 1.0f) / kGridStep)));; ++k)
        {
            const float at = kGridStep * static_cast<float>(k) - 1.0f;
            if (at > to)
                break;
            draw(at, k % kWideLineEvery == 0 ? 2.0f : 1.0f);
        }
    };
    lines(clip.left, endX,
          [&](float x, float width) {
              context->drawLine({x, clip.top}, {x, endY}, brush.get(), width, nullptr);
          });
    lines(clip.top, endY,
          [&](float y, float width) {
              context->drawLine({clip.left, y}, {endX, y}, brush.get(), width, nullptr);
          });
}

} // namespace Tessorin2
