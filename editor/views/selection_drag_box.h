#pragma once
// SelectionDragBox: the rubber band of edit mode, from a background press to its release. It holds
// the pointer the whole time; on release its parent removes it and selects the module views inside
// it. [UI thread]

#include "editor/views/view_child.h"

namespace Tessorin2
{

class SelectionDragBox final : public ViewChild
{
public:
    // Starts at `point` and takes the pointer for the parent.
    SelectionDragBox(ViewBase& parent, MP1_POINT point);

    int32_t ComputeDesiredSize(MP1_SIZE, MP1_SIZE*) override { return 0; }
    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    int32_t PointerPressed(int32_t, MP1_POINT) override { return 0; }
    // The box spans the anchor and the pointer, whichever way it was dragged.
    int32_t PointerMoved(int32_t flags, MP1_POINT point) override;
    // Ends the band; the parent removes the box (it is destroyed once the event returns).
    int32_t PointerReleased(int32_t flags, MP1_POINT point) override;
    int32_t AddContextItems(MP1_POINT, vexa::IMpContextItemSink*) override { return 0; }
    int32_t OnContextItemChosen(int32_t) override { return 0; }
    void MoveResize(const MP1_RECT&) override {}
    void LeaveHandleMap() override {} // never entered

private:
    MP1_POINT anchor_;
};

} // namespace Tessorin2
