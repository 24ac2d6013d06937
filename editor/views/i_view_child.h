#pragma once
// IViewChild: a child of an editor view (a module view, a cable, an adorner). Points and rectangles are in
// the parent view's coordinates, in device-independent units. [UI thread]

#include "plugin/controller/i_presenter.h"
#include "sdk/drawing_api.h"
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <string>

namespace Tessorin2
{

class ConnectorViewBase;
class ModuleView;

class IViewChild
{
public:
    virtual ~IViewChild() = default;

    virtual void SetHover(bool hovered) = 0;
    // The size the child wants within `available`; 0.
    virtual int32_t ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) = 0;
    virtual void PlaceInRect(const MP1_RECT& rect) = 0;
    virtual MP1_RECT GetLayoutRect() = 0;
    virtual MP1_RECT GetPaintRect() = 0;
    // Draws with the context's current transform (the parent's coordinates).
    virtual void RenderTo(VexaDrawing_API::IMpDeviceContext* context) = 0;
    virtual bool TestHit(MP1_POINT point) = 0;
    // 1 handled, 0 taken, -1 not taken.
    virtual int32_t PointerPressed(int32_t flags, MP1_POINT point) = 0;
    virtual int32_t PointerMoved(int32_t flags, MP1_POINT point) = 0;
    virtual int32_t PointerReleased(int32_t flags, MP1_POINT point) = 0;
    virtual int32_t AddContextItems(MP1_POINT point, vexa::IMpContextItemSink* sink) = 0;
    virtual int32_t OnContextItemChosen(int32_t itemId) = 0;
    // UTF-8; empty for none.
    virtual std::string GetToolTipText(MP1_POINT point) = 0;
    // A message from the module's DSP part; the bytes are valid only during the call.
    virtual void DeliverToModuleGui(const ModuleMessage& message) = 0;
    virtual int32_t GetHandle() = 0;
    virtual int32_t IsSelected() = 0;
    virtual void SetSelected(int32_t selected) = 0;
    virtual void MoveResize(const MP1_RECT& rect) = 0;
    virtual bool HasVisual() = 0;
    virtual bool IsVisible() = 0;
    // The child leaves the tree (it is being removed): out of the editor's handle map, and values
    // its GUI object sends from now on (even from its destructor) go nowhere, since the views it
    // links to are leaving too. For a container, every nested child leaves with it. Idempotent.
    virtual void LeaveHandleMap() = 0;

    // Cable ends. The pin search of a dragged cable: a pin nearer to `point` than `bestDistance`
    // (squared) that the cable may end on becomes the best (its distance, module view and pin).
    virtual void FindPinAt(ConnectorViewBase& /*cable*/, MP1_POINT /*point*/, float& /*bestDistance*/,
                           ModuleView*& /*bestView*/, int32_t& /*bestPin*/)
    {
    }
    // A dropped structure-line end offered to the child: true when it takes it.
    virtual bool AcceptCableEnd(MP1_POINT /*point*/, ConnectorViewBase& /*cable*/) { return false; }
    // Where a cable of `kind` attaches to pin `pinId`, in the parent's coordinates.
    virtual MP1_POINT GetPinPoint(int32_t /*kind*/, int32_t /*pinId*/) { return {0.0f, 0.0f}; }
};

} // namespace Tessorin2
