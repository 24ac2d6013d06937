#pragma once
// ConnectorViewBase: a child view that draws a cable between two module pins: a patch cable of the
// panel (PatchCableView, kind 0) or a connection line of the structure view (ConnectorView2,
// kind 1). It holds the two ends (module handle and pin, and their points in the parent's
// coordinates), the path with its stroke style, and the dragging of one end, which the parent view
// snaps to pins and drops (ViewBase's cable editing). [UI thread]

#include "editor/cables/cable_geometry.h"
#include "editor/views/view_child.h"
#include "sdk/drawing_holders.h"

#include <json/value.h>

#include <cstdint>

namespace Tessorin2
{

class ModuleView;

// Which end of a cable is dragged.
inline constexpr int32_t kNoEndDragged = -1;
inline constexpr int32_t kFromEnd = 0;
inline constexpr int32_t kToEnd = 1;

class ConnectorViewBase : public ViewChild
{
public:
    // From a layout entry: "fMod", "tMod", "fPlg", "tPlg", "highlightFlags" and "selected" (missing
    // keys read 0).
    ConnectorViewBase(const Json::Value& entry, ViewBase& parent);
    // A cable that is not in the layout (handle -1).
    ConnectorViewBase(ViewBase& parent, int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin);

    // (10, 10). A structure line takes its datatype and GUI-pin flag from its from view.
    int32_t ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    // The rectangle is ignored: a cable follows its end points.
    void PlaceInRect(const MP1_RECT& rect) override;
    // The dragged end follows the pointer and snaps to pins; -1 when this cable is not dragged.
    int32_t PointerMoved(int32_t flags, MP1_POINT point) override;
    // Drops the dragged end once it is 6 units or more from the fixed end (in x or y); nearer, the
    // cable stays on the pointer (a click without movement) and 1 is answered.
    int32_t PointerReleased(int32_t flags, MP1_POINT point) override;
    // Item 0 ("Remove Cable") removes the cable from the list.
    int32_t OnContextItemChosen(int32_t itemId) override;
    void MoveResize(const MP1_RECT&) override {}
    void LeaveHandleMap() override {} // never entered

    virtual bool IsPatchCable() const { return false; }
    // Makes the geometry, updates the bounds and repaints.
    virtual void RebuildGeometry() = 0;

    // Both end points from the module views' pin points; nothing changes while either is missing.
    void UpdateEndPoints();
    // `end` (kFromEnd or kToEnd) becomes the dragged end at `point`; takes the pointer.
    void StartEndDrag(int32_t end, MP1_POINT point);
    // The end that is not dragged.
    int32_t FixedEndModule() const { return draggedEnd_ == kToEnd ? fromModule_ : toModule_; }
    int32_t FixedEndPin() const { return draggedEnd_ == kToEnd ? fromPin_ : toPin_; }

    int32_t FromModule() const { return fromModule_; }
    int32_t ToModule() const { return toModule_; }
    int32_t FromPin() const { return fromPin_; }
    int32_t ToPin() const { return toPin_; }
    int32_t DraggedEnd() const { return draggedEnd_; }
    int32_t Kind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    MP1_POINT FromPoint() const { return from_; }
    MP1_POINT ToPoint() const { return to_; }
    void SetFromPoint(MP1_POINT point) { from_ = point; }
    // The point of the dragged end (the to end when it is the to end, else the from end).
    MP1_POINT DraggedPoint() const { return draggedEnd_ == kToEnd ? to_ : from_; }
    void SetDraggedPoint(MP1_POINT point);
    uint8_t Datatype() const { return datatype_; }
    bool FromIsGuiPin() const { return fromIsGuiPin_; }
    int32_t HighlightFlags() const { return highlightFlags_; }
    VexaDrawing_API::IMpPathGeometry* Geometry() const { return geometry_.get(); }

protected:
    // Whether this cable holds its parent's pointer capture.
    bool IsCaptured() const;
    // The parent view's drawing factory; empty without a graphics host.
    VexaDrawing_API::FactoryHandle Factory() const;
    // The geometry's widened bounds for `strokeWidth` become the layout rectangle; the parent
    // repaints the union of the old and the new bounds when they differ.
    void UpdateBounds(float strokeWidth);
    bool StrokeContains(float strokeWidth, MP1_POINT point) const;
    void RepaintPaintRect();

    const int32_t lineWidth_ = 6;
    int32_t fromModule_;
    int32_t toModule_;
    int32_t fromPin_;
    int32_t toPin_;
    uint8_t datatype_ = 5;
    bool fromIsGuiPin_ = false;
    int32_t highlightFlags_ = 0;
    VexaDrawing_API::PathGeometryHandle geometry_;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpStrokeStyle> strokeStyle_;
    int32_t draggedEnd_ = kNoEndDragged;
    MP1_POINT from_{};
    MP1_POINT to_{};
    int32_t kind_ = kPatchCableKind;
};

// A stroke style for cables: caps `cap`, miter joins with limit 10, solid.
VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpStrokeStyle>
CreateCableStrokeStyle(VexaDrawing_API::IMpFactory* factory, int32_t cap);

} // namespace Tessorin2
