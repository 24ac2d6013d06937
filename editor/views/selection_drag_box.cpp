/*
 * Shows a rubber-band rectangle spanning the press point and the pointer, and keeps it until
 * release. The constructor takes the pointer, so every move reaches the box even outside it.
 * PointerMoved rebuilds the rectangle and repaints the old and new areas. PointerReleased gives
 * the pointer back, erases the last outline and hands the box to its parent.
 */
#include "editor/views/selection_drag_box.h"

#include "editor/views/view_base.h"
#include "sdk/colour_tables.h"
#include "sdk/drawing_holders.h"

#include <algorithm>

namespace Tessorin2
{

namespace
{

MP1_RECT grow(const MP1_RECT& r, float by)
{
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

} // namespace

SelectionDragBox::SelectionDragBox(ViewBase& parent, MP1_POINT point) : ViewChild(-1, parent), anchor_(point)
{
    // The box starts as a zero-size rectangle at the press point.
    rect_ = {point.x, point.y, point.x, point.y};
    parent.CaptureForChild(this);
    parent.MarkChildDirty(rect_);
}

void SelectionDragBox::RenderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    using VexaDrawing_API::colourFromSrgb;
    // One brush fills at 30% alpha, then is recoloured white for the outline.
    const MP1_COLOR fill = colourFromSrgb(135, 206, 235, 0.3f);
    const MP1_COLOR outline = colourFromSrgb(255, 255, 255);
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> brush;
    if (context->createSolidColorBrush(&fill, brush.put()) != 0 || !brush)
        return;
    context->fillRectangle(&rect_, brush.get());
    brush->setColor(&outline);
    context->drawRectangle(&rect_, brush.get(), 1.0f, nullptr);
}

int32_t SelectionDragBox::PointerMoved(int32_t, MP1_POINT point)
{
    const MP1_RECT old = rect_;
    // Example: anchor (50, 50) and pointer (20, 80) give the rectangle 20, 50, 50, 80.
    rect_ = {std::min(anchor_.x, point.x), std::min(anchor_.y, point.y), std::max(anchor_.x, point.x),
             std::max(anchor_.y, point.y)};
    // The union is grown by 2 so the 1-unit outline at the old edges is repainted too.
    Parent().MarkChildDirty(grow({std::min(old.left, rect_.left), std::min(old.top, rect_.top),
                                  std::max(old.right, rect_.right), std::max(old.bottom, rect_.bottom)},
                                 2.0f));
    return 0;
}

int32_t SelectionDragBox::PointerReleased(int32_t, MP1_POINT)
{
    ViewBase& parent = Parent();
    parent.ReleaseCaptureForChild();
    // Growing by 2 before repainting erases the outline's last pixels.
    rect_ = grow(rect_, 2.0f);
    parent.MarkChildDirty(rect_);
    parent.EndRubberBand(*this); // the last use of this box
    return 0;
}

} // namespace Tessorin2
