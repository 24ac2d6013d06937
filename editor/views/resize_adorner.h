#pragma once
// ResizeAdorner: the frame with handles that edit mode draws in front of a selected module view.
// Dragging its border or drag bar moves the module, dragging a handle resizes it; both are reported
// to the presenter, snapped to its grid, and the adorner edits nothing itself.
// ResizeAdornerStructure is the structure-mode form: handles only, around the GUI object at the
// bottom of the module's box, and never on the top row. [UI thread]

#include "editor/views/i_view_child.h"

#include <cstdint>
#include <vector>

namespace Tessorin2
{

class ModuleView;
class ViewBase;

class ResizeAdorner : public IViewChild
{
public:
    // A handle: its column and row (0, 1, 2; the centre is never one) and where it sits.
    struct Handle
    {
        int32_t column;
        int32_t row;
        MP1_POINT point;
    };

    // `view` is not owned; both are children of `parent` and leave together.
    ResizeAdorner(ViewBase& parent, ModuleView& view);

    void SetHover(bool hovered) override;
    // Measures the module view at (0, 0) and (10000, 10000): a size that changes can be dragged.
    int32_t ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    void PlaceInRect(const MP1_RECT& rect) override;
    MP1_RECT GetLayoutRect() override { return rect_; }
    MP1_RECT GetPaintRect() override;
    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    bool TestHit(MP1_POINT point) override;
    int32_t PointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t PointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t PointerReleased(int32_t flags, MP1_POINT point) override;
    int32_t AddContextItems(MP1_POINT, vexa::IMpContextItemSink*) override { return 0; }
    int32_t OnContextItemChosen(int32_t) override { return 0; }
    std::string GetToolTipText(MP1_POINT) override { return {}; }
    void DeliverToModuleGui(const ModuleMessage&) override {}
    int32_t GetHandle() override;
    int32_t IsSelected() override { return 0; }
    void SetSelected(int32_t) override {}
    void MoveResize(const MP1_RECT& rect) override;
    bool HasVisual() override { return true; }
    bool IsVisible() override { return true; }
    void LeaveHandleMap() override {} // never entered

    // The frame drawn around the module view, in the parent's coordinates.
    virtual MP1_RECT GetFrameRect();
    // Column by column, rows in order within a column.
    std::vector<Handle> HandlePoints();
    // The first handle within 5 units of `point`; (-1, -1) when none.
    Handle HitHandle(MP1_POINT point);

    bool CanResizeHorizontally() const { return resizeHorizontally_; }
    bool CanResizeVertically() const { return resizeVertically_; }
    // 0xRRGGBB, 8-bit sRGB.
    int32_t Colour() const { return colour_; }
    bool HasDragBar() const { return dragBar_; }

protected:
    // The layout rectangle for a module rectangle: grown by 6, the top by 10 with the drag bar.
    MP1_RECT Grown(const MP1_RECT& rect) const;
    void DrawHandles(VexaDrawing_API::IMpDeviceContext* context, const MP1_COLOR& outline);

    ViewBase& parent_;
    ModuleView& view_;
    int32_t colour_ = 0x1E90FF;
    bool dragBar_ = true;
    MP1_RECT rect_{};

private:
    MP1_POINT press_{};
    int32_t dragColumn_ = -1;
    int32_t dragRow_ = -1;
    bool resizeHorizontally_ = false;
    bool resizeVertically_ = false;
    bool hovered_ = false;
    bool captured_ = false;  // between a press that took the pointer and its release
    bool frameDrag_ = false; // the parent was told of a frame drag
};

class ResizeAdornerStructure final : public ResizeAdorner
{
public:
    ResizeAdornerStructure(ViewBase& parent, ModuleView& view);

    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    // Only the handles hit: a press elsewhere belongs to the box and its pins.
    bool TestHit(MP1_POINT point) override;
    // Around the GUI object at the bottom of the box.
    MP1_RECT GetFrameRect() override;
};

} // namespace Tessorin2
