#pragma once
// PatchCableView: an end-user patch cable on the panel, one record of the patch-cable list. It
// sags between its two patch points as a translucent cable, fades while the pointer is over its
// middle and turns opaque near its ends, and offers "Remove Cable" on a right press near an end.
// A left press passes through it to what lies below. It is hidden while either end's module view is
// missing or hidden. [UI thread]

#include "editor/views/connector_view_base.h"

namespace Tessorin2
{

class PatchCableView final : public ConnectorViewBase
{
public:
    PatchCableView(ViewBase& parent, int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin);

    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    // Hit within 3.5 units of the cable; within 9 it sets the opacity the cable shows (1.0 within
    // 20 units of an end, else 0.1), farther back to 0.7.
    bool TestHit(MP1_POINT point) override;
    // Right presses only: while dragged, the drop; within 10 units of an end, the menu. -1
    // otherwise.
    int32_t PointerPressed(int32_t flags, MP1_POINT point) override;
    // "Remove Cable" (id 0).
    int32_t AddContextItems(MP1_POINT point, vexa::IMpContextItemSink* sink) override;
    // While dragged; otherwise both end module views exist and are visible.
    bool IsVisible() override;

    bool IsPatchCable() const override { return true; }
    void RebuildGeometry() override;

    // visible := IsVisible, repainting when it changed.
    void RefreshVisibility();
    float Opacity() const { return opacity_; }
    bool Visible() const { return visible_; }

private:
    void createGeometry();

    float opacity_ = kPatchCableBaseOpacity;
    bool visible_ = true;
};

} // namespace Tessorin2
