/*
 * Holds what both cable kinds share: the two ends read from a layout entry or given directly,
 * their points, the path and stroke style that subclasses fill in through RebuildGeometry, and the
 * dragging of one end. PlaceInRect leads to UpdateEndPoints, which maps each module's pin point
 * into this cable's parent and rebuilds only when an end moved or no geometry exists yet. An end
 * drag starts with StartEndDrag, which takes the parent's capture. PointerMoved then moves and
 * snaps the end, and PointerReleased hands it to the parent to drop. Bounds and stroke hit tests
 * are computed from geometry_ and strokeStyle_.
 */
#include "editor/views/connector_view_base.h"

#include "editor/layout/layout_document.h"
#include "editor/structure/i_structure_pins.h"
#include "editor/views/module_view.h"
#include "editor/views/view_base.h"

#include <algorithm>

namespace Tessorin2
{

namespace
{

bool sameRect(const MP1_RECT& a, const MP1_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Repainting this union clears the old area and draws the new one in a single call.
MP1_RECT unionOf(const MP1_RECT& a, const MP1_RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpStrokeStyle>
CreateCableStrokeStyle(VexaDrawing_API::IMpFactory* factory, int32_t cap)
{
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpStrokeStyle> style;
    // Without a factory, or when creation fails, the handle returned is empty.
    if (factory == nullptr)
        return style;
    const MP1_STROKE_STYLE_PROPERTIES properties{cap, cap, MP1_CAP_STYLE_FLAT, 0, 10.0f, 0, 0.0f};
    if (factory->createStrokeStyle(&properties, nullptr, 0, style.put()) != vexa::MP_OK)
        style.reset();
    return style;
}

ConnectorViewBase::ConnectorViewBase(const Json::Value& entry, ViewBase& parent)
    : ViewChild(entry, parent), fromModule_(layoutInt(entry, "fMod")), toModule_(layoutInt(entry, "tMod")),
      fromPin_(layoutInt(entry, "fPlg")), toPin_(layoutInt(entry, "tPlg")),
      highlightFlags_(layoutInt(entry, "highlightFlags"))
{
    // selected_ is kept as 1 or 0, and subclasses test it against 0.
    selected_ = layoutBool(entry, "selected") ? 1 : 0;
}

ConnectorViewBase::ConnectorViewBase(ViewBase& parent, int32_t fromModule, int32_t fromPin, int32_t toModule,
                                     int32_t toPin)
    : ViewChild(-1, parent), fromModule_(fromModule), toModule_(toModule), fromPin_(fromPin), toPin_(toPin)
{
}

// Patch cables keep the default datatype 5 and a false GUI-pin flag, because only structure lines
// look up their source view. The lookup repeats on every measure, so a changed pin is picked up.
int32_t ConnectorViewBase::ComputeDesiredSize(MP1_SIZE, MP1_SIZE* desired)
{
    if (desired != nullptr)
        *desired = {10.0f, 10.0f};
    if (kind_ == kStructureLineKind)
    {
        IPresenter* presenter = GetPresenter();
        ModuleView* from = presenter != nullptr ? presenter->FindViewByHandle(fromModule_) : nullptr;
        if (auto* pins = dynamic_cast<IStructurePins*>(from))
        {
            // The colour lookup answers any code, inside its table or not.
            datatype_ = static_cast<uint8_t>(pins->PinDatatype(fromPin_));
            fromIsGuiPin_ = pins->PinIsGuiPin(fromPin_);
        }
    }
    return vexa::MP_OK;
}

void ConnectorViewBase::PlaceInRect(const MP1_RECT&)
{
    UpdateEndPoints();
}

void ConnectorViewBase::UpdateEndPoints()
{
    IPresenter* presenter = GetPresenter();
    if (presenter == nullptr)
        return;
    ModuleView* fromView = presenter->FindViewByHandle(fromModule_);
    ModuleView* toView = presenter->FindViewByHandle(toModule_);
    if (fromView == nullptr || toView == nullptr)
        return;
    // Pin points are in the coordinates of the module's parent and are mapped into this cable's
    // parent, so ends inside nested containers line up.
    const MP1_POINT from =
        fromView->Parent().MapPointToParent(Parent(), fromView->GetPinPoint(kind_, fromPin_));
    const MP1_POINT to = toView->Parent().MapPointToParent(Parent(), toView->GetPinPoint(kind_, toPin_));
    // A missing geometry forces a rebuild even when the points are unchanged, for example on the
    // first layout where both ends are still (0, 0).
    if (from.x == from_.x && from.y == from_.y && to.x == to_.x && to.y == to_.y && geometry_)
        return;
    from_ = from;
    to_ = to;
    RebuildGeometry();
}

void ConnectorViewBase::StartEndDrag(int32_t end, MP1_POINT point)
{
    // Any value other than kFromEnd counts as the to end. draggedEnd_ is set before
    // SetDraggedPoint so that the right end moves.
    draggedEnd_ = end == kFromEnd ? kFromEnd : kToEnd;
    SetDraggedPoint(point);
    Parent().CaptureForChild(this);
    if (vexa_gui::IMpGraphicsHost* host = Parent().getGraphicsHost())
        host->markDirty(nullptr);
    RebuildGeometry();
    RepaintPaintRect();
}

// With no end dragged, the from end is the one written.
void ConnectorViewBase::SetDraggedPoint(MP1_POINT point)
{
    (draggedEnd_ == kToEnd ? to_ : from_) = point;
}

bool ConnectorViewBase::IsCaptured() const
{
    return Parent().CapturingChild() == this;
}

int32_t ConnectorViewBase::PointerMoved(int32_t, MP1_POINT point)
{
    // Answering -1 lets the parent route moves of cables that are not being dragged elsewhere.
    if (!IsCaptured())
        return -1;
    SetDraggedPoint(point);
    // Snapping may move the end again, so the geometry is rebuilt after the snap.
    Parent().SnapCableEnd(*this);
    RebuildGeometry();
    return 0;
}

int32_t ConnectorViewBase::PointerReleased(int32_t, MP1_POINT point)
{
    if (!IsCaptured())
        return 0;
    // Near the fixed end the capture is kept; ConnectorView2's next press then drops the end.
    if (!DropsOnRelease(from_, to_))
        return 1;
    ViewBase& parent = Parent();
    // The capture is released before the drop, because the drop removes this view from the tree.
    parent.ReleaseCaptureForChild();
    parent.DropCableEnd(point, *this); // this view leaves the tree; it goes once the event returns
    return 0;
}

int32_t ConnectorViewBase::OnContextItemChosen(int32_t itemId)
{
    // Other item ids do nothing.
    if (itemId == 0)
        Parent().RemoveCable(*this);
    return 0;
}

VexaDrawing_API::FactoryHandle ConnectorViewBase::Factory() const
{
    vexa_gui::IMpGraphicsHost* host = Parent().getGraphicsHost();
    void* factory = nullptr;
    if (host == nullptr || host->obtainDrawingFactory(&factory) != vexa::MP_OK || factory == nullptr)
        return {};
    return VexaDrawing_API::FactoryHandle(static_cast<VexaDrawing_API::IMpFactory*>(factory));
}

void ConnectorViewBase::UpdateBounds(float strokeWidth)
{
    const MP1_RECT old = rect_;
    MP1_RECT bounds{};
    // Without geometry, or when the bounds query fails, the rect becomes all zeros, but the parent
    // still repaints the old area.
    if (!geometry_ ||
        geometry_->getWidenedBounds(strokeWidth, strokeStyle_.get(), nullptr, &bounds) != vexa::MP_OK)
        bounds = {};
    rect_ = bounds;
    if (!sameRect(old, bounds))
        Parent().MarkChildDirty(unionOf(old, bounds));
}

bool ConnectorViewBase::StrokeContains(float strokeWidth, MP1_POINT point) const
{
    bool inside = false;
    // The answer is false without geometry or when the query fails.
    return geometry_ &&
           geometry_->strokeContainsPoint(point, strokeWidth, strokeStyle_.get(), nullptr, &inside) ==
               vexa::MP_OK &&
           inside;
}

void ConnectorViewBase::RepaintPaintRect()
{
    Parent().MarkChildDirty(GetPaintRect());
}

} // namespace Tessorin2
