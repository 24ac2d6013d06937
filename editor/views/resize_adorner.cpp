/*
 * Draws a selected module view's frame with circular handles and turns pointer drags into move and
 * resize requests to the presenter. Layout measures the view at two extremes to decide which axes
 * get handles. HandlePoints recomputes the handle positions from the frame on each call and serves
 * both drawing and hit testing. A press on a handle or on the border takes the pointer. Each move
 * snaps the dragged edge to the presenter's grid and advances press_ by only the snapped step, so
 * leftover motion carries into the next move. The structure subclass keeps just the handles,
 * placed around the GUI rectangle.
 */
#include "editor/views/resize_adorner.h"

#include "editor/views/i_editor_presenter.h"
#include "editor/views/module_view.h"
#include "editor/views/view_base.h"
#include "sdk/colour_tables.h"
#include "sdk/drawing_holders.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tessorin2
{

namespace
{

constexpr float kHandleRadius = 4.0f;
// Distances are compared squared, so no square root is needed.
constexpr float kHandleHitSquared = 25.0f; // within 5 units
constexpr int32_t kInactiveColour = 0x808080;
constexpr int32_t kHoverColour = 0x00BFFF;

MP1_RECT grow(const MP1_RECT& r, float by)
{
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

MP1_RECT unite(const MP1_RECT& a, const MP1_RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

MP1_COLOR colourOf(int32_t rgb, float alpha = 1.0f)
{
    // The casts keep the low byte of each shift: 0x00BFFF gives 0x00, 0xBF, 0xFF.
    return VexaDrawing_API::colourFromSrgb(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                           static_cast<uint8_t>(rgb), alpha);
}

// The offset that puts `edge + delta` on the grid `grid` (nearest line, halves up).
float snapOffset(float edge, float delta, int32_t grid)
{
    const auto g = static_cast<float>(grid);
    // Example: grid 12, edge 30, delta 5: floor((6 + 35) / 12) * 12 - 30 = 6. The step becomes 6,
    // which puts the edge on 36.
    return std::floor((static_cast<float>(grid / 2) + edge + delta) / g) * g - edge;
}

} // namespace

ResizeAdorner::ResizeAdorner(ViewBase& parent, ModuleView& view) : parent_(parent), view_(view)
{
    // A view that ignores the mouse gets a grey frame and no drag bar.
    if (view.IgnoresMouse())
    {
        colour_ = kInactiveColour;
        dragBar_ = false;
    }
    rect_ = Grown(view.GetLayoutRect());
}

MP1_RECT ResizeAdorner::Grown(const MP1_RECT& rect) const
{
    MP1_RECT grown = grow(rect, 6.0f);
    if (dragBar_)
        grown.top -= 4.0f;
    return grown;
}

void ResizeAdorner::SetHover(bool hovered)
{
    hovered_ = hovered;
    // The whole rectangle is repainted so the hover colour shows.
    parent_.MarkChildDirty(rect_);
}

int32_t ResizeAdorner::ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired)
{
    MP1_SIZE smallest{};
    MP1_SIZE largest{};
    view_.ComputeDesiredSize(MP1_SIZE{0.0f, 0.0f}, &smallest);
    view_.ComputeDesiredSize(MP1_SIZE{10000.0f, 10000.0f}, &largest);
    // An axis gets handles only if the view's size on it differs between the two measurements. A
    // fixed width gives equal widths, so there are no left or right columns.
    resizeHorizontally_ = smallest.width != largest.width;
    resizeVertically_ = smallest.height != largest.height;
    if (desired != nullptr)
        *desired = available;
    return 0;
}

void ResizeAdorner::PlaceInRect(const MP1_RECT& rect)
{
    rect_ = Grown(rect);
}

MP1_RECT ResizeAdorner::GetPaintRect()
{
    // The extra 5 units cover the radius-4 handle circles centred on the frame's edges, plus their
    // outline.
    return grow(GetFrameRect(), 5.0f);
}

MP1_RECT ResizeAdorner::GetFrameRect()
{
    MP1_RECT frame = grow(view_.GetLayoutRect(), 1.0f);
    if (dragBar_)
        frame.top -= 4.0f;
    return frame;
}

std::vector<ResizeAdorner::Handle> ResizeAdorner::HandlePoints()
{
    const MP1_RECT f = GetFrameRect();
    const float w = f.right - f.left;
    const float h = f.bottom - f.top;
    // The top row is never offered in structure mode: the box's title and pins sit above the GUI.
    const int32_t firstRow = parent_.ViewMode() == kPanelMode ? 0 : 1;
    std::vector<Handle> handles;
    for (int32_t column = 0; column < 3; ++column)
    {
        // Example: with both axes resizable, panel mode gives 8 handles and structure mode 5. With
        // neither axis resizable, only the centre remains and it is skipped, so there are no
        // handles.
        if (column != 1 && !resizeHorizontally_)
            continue;
        for (int32_t row = firstRow; row < 3; ++row)
        {
            if ((row != 1 && !resizeVertically_) || (column == 1 && row == 1))
                continue;
            handles.push_back({column, row,
                               MP1_POINT{f.left + static_cast<float>(column) * w * 0.5f,
                                         f.top + static_cast<float>(row) * h * 0.5f}});
        }
    }
    return handles;
}

ResizeAdorner::Handle ResizeAdorner::HitHandle(MP1_POINT point)
{
    for (const Handle& handle : HandlePoints())
    {
        const float dx = point.x - handle.point.x;
        const float dy = point.y - handle.point.y;
        // When handles overlap on a small frame, the first one in HandlePoints order wins.
        if (dx * dx + dy * dy <= kHandleHitSquared)
            return handle;
    }
    return {-1, -1, MP1_POINT{}};
}

bool ResizeAdorner::TestHit(MP1_POINT point)
{
    const MP1_RECT f = GetFrameRect();
    if (!rectContains(grow(f, 4.0f), point))
        return false;
    // Within the grown frame, the drag bar strip down to f.top + 4 counts as a hit.
    if (dragBar_ && point.y >= 0.0f && point.y < f.top + 4.0f)
        return true;
    if (HitHandle(point).column >= 0)
        return true;
    // The border band; inside it the press belongs to the module view below.
    const float band = 1.5f;
    // Only a 1.5-unit band just inside the frame, or up to 4 units outside it, takes the press.
    return point.x < f.left + band || point.x >= f.right - band || point.y < f.top + band ||
           point.y >= f.bottom - band;
}

int32_t ResizeAdorner::PointerPressed(int32_t, MP1_POINT point)
{
    // press_ is the reference that PointerMoved snaps against.
    press_ = point;
    const Handle handle = HitHandle(point);
    if (handle.column >= 0)
    {
        dragColumn_ = handle.column;
        dragRow_ = handle.row;
        parent_.CaptureForChild(this);
        captured_ = true;
        return 0;
    }
    const MP1_RECT f = GetFrameRect();
    const float topLimit = f.top + (dragBar_ ? 8.0f : 4.0f);
    // Inside the frame inset by 4 (8 at the top with a drag bar), the press is declined so the
    // module view gets it.
    if (point.x >= f.left + 4.0f && point.x < f.right - 4.0f && point.y >= topLimit &&
        point.y < f.bottom - 4.0f)
        return -1;
    // A column of -1 marks a move rather than a resize.
    dragColumn_ = -1;
    dragRow_ = -1;
    parent_.CaptureForChild(this);
    captured_ = true;
    parent_.FrameDragBegin();
    frameDrag_ = true;
    return 0;
}

int32_t ResizeAdorner::PointerMoved(int32_t, MP1_POINT point)
{
    IPresenter* presenter = parent_.GetPresenter();
    // Moves without capture or without a presenter do nothing.
    if (!captured_ || presenter == nullptr)
        return 0;
    // A grid below 1 would divide by zero: it means no grid.
    const int32_t grid = std::max(presenter->GetSnapGridSize(), 1);
    float dx = point.x - press_.x;
    float dy = point.y - press_.y;
    if (dx == 0.0f && dy == 0.0f)
        return 0;
    const MP1_RECT module = view_.GetLayoutRect();
    const bool move = dragColumn_ < 0;
    float xEdge = module.left;
    float yEdge = module.top;
    if (!move)
    {
        // A right or bottom handle snaps the far edge. Left and top handles, and moves, snap the
        // near edge. A middle handle drops motion on its fixed axis.
        if (dragColumn_ == 1)
            dx = 0.0f;
        else if (dragColumn_ == 2)
            xEdge = module.right;
        if (dragRow_ == 1)
            dy = 0.0f;
        else if (dragRow_ == 2)
            yEdge = module.bottom;
    }
    // A handle in the middle of a side drags one axis only: the other is not snapped either, so an
    // edge off the grid is not pulled onto it by a drag along the other axis.
    const float sx = !move && dragColumn_ == 1 ? 0.0f : snapOffset(xEdge, dx, grid);
    const float sy = !move && dragRow_ == 1 ? 0.0f : snapOffset(yEdge, dy, grid);
    // Example: grid 12, left edge at 36. Dragging by 5 gives floor(47 / 12) * 12 - 36 = 0, so
    // nothing happens. Dragging by 6 gives 12, so the module moves by 12 and press_ advances by
    // 12.
    press_.x += sx;
    press_.y += sy;
    if (sx != 0.0f || sy != 0.0f)
    {
        if (move)
            presenter->MoveModules(sx, sy);
        else
            presenter->ResizeModule(view_.GetHandle(), dragColumn_, dragRow_, MP1_SIZE{sx, sy});
    }
    return 0;
}

int32_t ResizeAdorner::PointerReleased(int32_t, MP1_POINT)
{
    if (!captured_)
        return 0;
    captured_ = false;
    parent_.ReleaseCaptureForChild();
    // FrameDragEnd follows only a press that called FrameDragBegin.
    if (std::exchange(frameDrag_, false))
        parent_.FrameDragEnd();
    return 0;
}

int32_t ResizeAdorner::GetHandle()
{
    return view_.GetHandle();
}

void ResizeAdorner::MoveResize(const MP1_RECT& rect)
{
    const MP1_RECT old = rect_;
    rect_ = Grown(rect);
    // Repainting the union of the old and new rectangles, grown by 4, erases the old frame and
    // draws the new one.
    parent_.MarkChildDirty(grow(unite(old, rect_), 4.0f));
}

void ResizeAdorner::DrawHandles(VexaDrawing_API::IMpDeviceContext* context, const MP1_COLOR& outline)
{
    const std::vector<Handle> handles = HandlePoints();
    if (handles.empty())
        return;
    const MP1_COLOR white = colourOf(0xFFFFFF);
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> fill;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> line;
    // If either brush fails, no handles are drawn.
    if (context->createSolidColorBrush(&white, fill.put()) != 0 || !fill ||
        context->createSolidColorBrush(&outline, line.put()) != 0 || !line)
        return;
    for (const Handle& handle : handles)
    {
        const MP1_ELLIPSE circle{handle.point, kHandleRadius, kHandleRadius};
        context->fillEllipse(&circle, fill.get());
        context->drawEllipse(&circle, line.get(), 1.0f, nullptr);
    }
}

void ResizeAdorner::RenderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    const MP1_RECT f = GetFrameRect();
    const MP1_COLOR colour = colourOf(hovered_ ? kHoverColour : colour_);
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> brush;
    if (context->createSolidColorBrush(&colour, brush.put()) != 0 || !brush)
        return;
    context->drawRectangle(&f, brush.get(), 1.0f, nullptr);
    if (dragBar_)
    {
        const MP1_RECT bar{f.left, f.top, f.right, f.top + 4.0f};
        context->fillRectangle(&bar, brush.get());
        const float width = f.right - f.left;
        // Grip marks are drawn only when the frame is wider than 2 units.
        if (width - 1.0f > 1.0f)
        {
            const MP1_COLOR grip = colourOf(0x000000, 0.1254902f);
            VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> gripBrush;
            if (context->createSolidColorBrush(&grip, gripBrush.put()) == 0 && gripBrush)
            {
                // Marks fall in 3-unit slots and every other slot is skipped: m = 1 is skipped, m
                // = 4 draws a 2-by-1 mark at left + 4, m = 7 is skipped, m = 10 is drawn.
                for (int32_t m = 1; static_cast<float>(m) < width - 1.0f; m += 3)
                {
                    if ((m / 3) % 2 == 0)
                        continue;
                    const auto x = f.left + static_cast<float>(m);
                    const MP1_RECT mark{x, f.top + 1.0f, x + 2.0f, f.top + 2.0f};
                    context->fillRectangle(&mark, gripBrush.get());
                }
            }
        }
    }
    DrawHandles(context, colour);
}

ResizeAdornerStructure::ResizeAdornerStructure(ViewBase& parent, ModuleView& view)
    : ResizeAdorner(parent, view)
{
    // The first layout rectangle keeps the drag bar's extra top until the next placement.
    dragBar_ = false;
}

void ResizeAdornerStructure::RenderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    // Only the handles are drawn, always in colour_, so hovering does not recolour them.
    DrawHandles(context, colourOf(colour_));
}

bool ResizeAdornerStructure::TestHit(MP1_POINT point)
{
    return rectContains(grow(GetFrameRect(), 4.0f), point) && HitHandle(point).column >= 0;
}

MP1_RECT ResizeAdornerStructure::GetFrameRect()
{
    const MP1_RECT box = view_.GetLayoutRect();
    const MP1_RECT gui = view_.GuiRect();
    const float guiHeight = gui.bottom - gui.top;
    // Example: for a box with bottom 200 and a GUI 40 high, the frame runs from 158 to 199.5 and
    // is inset 6.5 from each side.
    return {box.left + 6.5f, box.bottom - 0.5f - guiHeight - 1.5f, box.right - 6.5f, box.bottom - 0.5f};
}

} // namespace Tessorin2
