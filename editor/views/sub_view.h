#pragma once
// SubView: the GUI object of a module view that shows a nested container ("Container" entries of
// the layout document). Towards its module view it is a drawing GUI object; towards its own
// children it is a view, mapping coordinates between the two by its content offset. Its show pins
// (GUI pins of "ContainerX") decide whether its content is shown. [UI thread]

#include "editor/views/view_base.h"
#include "sdk/mp_gui_pins.h"

namespace Tessorin2
{

class ModuleView;

inline constexpr float kOffsetUnset = -99999.0f;

class SubView final : public ViewBase
{
public:
    // `viewMode`: the mode of the view that holds its module view (it selects the show pins); the
    // children are always laid out as panel views.
    explicit SubView(int32_t viewMode);
    // The registry's creation routine for "ContainerX": a sub view in mode 128 (one reference).
    static vexa::IMpUnknown* Create();

    // The host is the module view that shows the sub view (found from its host part).
    int32_t attachHost(vexa::IMpUnknown* host) override;

    // GUI object towards the module view.
    int32_t startGui() override;
    int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    int32_t placeInRect(const MP1_RECT* rect) override;
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t pointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t pointerReleased(int32_t flags, MP1_POINT point) override;
    int32_t testHit(MP1_POINT point) override;
    int32_t tooltipAt(MP1_POINT point, vexa::IString* out) override;

    // View towards its children.
    std::string GetSkinName() override;
    bool IsShownInParent() override;
    ViewBase& Root() override;
    int32_t CaptureForChild(IViewChild* child) override;
    void BeginCableDrag(ModuleView& view, int32_t pinId, MP1_POINT point, bool pickUp,
                        bool structureLine = false) override;
    // The cables live in the root view: the parent's.
    void RefreshCableVisibility() override;
    // Through the module view into the parent, until `target` is reached.
    MP1_POINT MapPointToParent(ViewBase& target, MP1_POINT point) override;
    // The pin search of a dragged cable among the children (`point` in the module view's GUI
    // coordinates), so that cables reach pins of nested modules.
    void FindPinAt(ConnectorViewBase& cable, MP1_POINT point, float& bestDistance, ModuleView*& bestView,
                   int32_t& bestPin);
    void MarkChildDirty(const MP1_RECT& rect) override;
    int32_t NewTextEntryForChild(const MP1_RECT& rect, void** out) override;
    int32_t NewPopupMenuForChild(const MP1_RECT& rect, void** out) override;
    // A child moved or resized: the module view takes the children's new extent, keeping the
    // content in place on the panel.
    void ReportExtentToParent() override;

    // The children's bounding box (see the layout's sizes); (0, 0, 10, 10) without visible
    // children; `rounded`: left and top down, right and bottom up.
    MP1_RECT ComputeChildExtent(bool rounded);
    MP1_POINT ContentOffset() const { return offset_; }
    const MP1_RECT& Extent() const { return extent_; }

private:
    ~SubView() override = default;
    void OnShowPinChanged(int32_t voice);
    MP1_POINT toContent(MP1_POINT point) const { return {point.x - offset_.x, point.y - offset_.y}; }
    // A point of the content in the coordinates of the view that holds the module view.
    MP1_POINT toParent(MP1_POINT point) const;
    MP1_RECT fromContent(const MP1_RECT& r) const
    {
        return {r.left + offset_.x, r.top + offset_.y, r.right + offset_.x, r.bottom + offset_.y};
    }

    int32_t parentMode_;
    ModuleView* moduleView_ = nullptr;
    MpGuiPin<bool> showOnParent_;  // pin 0
    MpGuiPin<bool> showOnModule_;  // pin 1
    MpGuiPin<bool> showOnParent2_; // pin 2
    MP1_POINT offset_{kOffsetUnset, kOffsetUnset};
    MP1_RECT extent_{};
};

} // namespace Tessorin2
