#pragma once
// ViewBase: an editor view with children: the root panel (ContainerView) and every sub view of a
// nested container (SubView). It builds its children from the layout document, wires GUI pins,
// lays the children out, draws them front to back and routes the pointer to them. To its host (the
// drawing frame, or the module view that shows a sub view) it is a drawing GUI object. [UI thread]
//
// Children are destroyed only when no event handler of the tree is on the stack: a child removed
// while the tree handles an event (a pointer press, a pin value, a module message) waits in a
// retired list until the outermost event returns.

#include "editor/views/handle_map.h"
#include "editor/views/i_editor_presenter.h"
#include "editor/views/i_view_child.h"
#include "sdk/mp_gui_base.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tessorin2
{

class ConnectorViewBase;
class ModuleView;

inline constexpr int32_t kPanelMode = 128;
inline constexpr int32_t kStructureMode = 256;

// Pointer flags as the drawing frame delivers them.
inline constexpr int32_t kPointerLeftButton = 0x10;
inline constexpr int32_t kPointerRightButton = 0x20;
inline constexpr int32_t kPointerAlt = 0x40000;

class ViewBase : public vexa_gui::MpGuiGfxBase
{
public:
    ViewBase();
    // Destroys the children first (they leave the presenter's handle map), then the presenter.
    ~ViewBase() override;

    // Keeps the host's IMpGraphicsHost, then as MpGuiBase2.
    int32_t attachHost(vexa::IMpUnknown* host) override;
    // Once, by whoever made the root: the view mode, then SetPresenter.
    void AttachPresenter(std::unique_ptr<IPresenter> presenter, int32_t viewMode);
    // Owns the presenter and tells it the view. Children entered through a previous presenter
    // leave its handle map first.
    void SetPresenter(std::unique_ptr<IPresenter> presenter);
    IPresenter* GetPresenter() const { return presenter_.get(); }
    int32_t ViewMode() const { return viewMode_; }

    // Builds the view from a container node; the sub view is built by its module view instead.
    virtual void Refresh(const Json::Value& node, HandleMap& handles);
    virtual std::string GetSkinName() = 0;
    virtual bool IsShownInParent() = 0;
    // The root of the tree, which holds the event depth and the retired children.
    virtual ViewBase& Root() = 0;

    // For children.
    virtual int32_t CaptureForChild(IViewChild* child);
    void ReleaseCaptureForChild();
    // A press on a module's pin (`point`: the pin's point in this view): a cable drag starts in the
    // root view. `pickUp`: the drag takes the end of the front-most patch cable at that pin (none:
    // nothing happens); otherwise a new cable (a structure line when `structureLine`) is drawn from
    // the pin.
    virtual void BeginCableDrag(ModuleView& view, int32_t pinId, MP1_POINT point, bool pickUp,
                                bool structureLine = false);
    // Patch cables re-test whether both their end module views are visible.
    virtual void RefreshCableVisibility();
    // `point` of this view in the coordinates of `target`, an enclosing view (or this one).
    virtual MP1_POINT MapPointToParent(ViewBase& target, MP1_POINT point);
    virtual void MarkChildDirty(const MP1_RECT& rect);
    virtual void ReportExtentToParent() {}
    virtual int32_t NewTextEntryForChild(const MP1_RECT& rect, void** out);
    virtual int32_t NewPopupMenuForChild(const MP1_RECT& rect, void** out);
    // IViewChild::MoveResize on every child with that handle.
    void MoveResizeModule(int32_t handle, const MP1_RECT& rect);
    // An adorner's frame drag, passed on to the drawing frame (which has no use for it).
    virtual void FrameDragBegin() {}
    virtual void FrameDragEnd() {}
    // A released rubber band: the box leaves the children (destroyed once the event returns), then
    // every child whose layout rectangle lies inside it (edges included) is selected through the
    // presenter.
    void EndRubberBand(IViewChild& box);

    // Patch-cable editing (view_base_cables.cpp). The cables are kept only in the "PatchCables"
    // parameter: the view edits it through the presenter and shows it.
    // Adds the hidden "TS PatchCableChangeNotifier" module view, joined to the parameter through
    // this view's automator, so that every new value rebuilds the cables.
    void AddCableNotifier(HandleMap& handles);
    // Replaces every patch cable view (a cable being dragged stays) with one per record of the list
    // text, in list order, in front of the modules. Text that does not parse gives no cables.
    void RebuildPatchCables(const void* bytes, int32_t size);
    // The dragged end of `cable` moves onto the nearest pin it may end on within 24 units.
    void SnapCableEnd(ConnectorViewBase& cable);
    // The dragged end is released at `point`: the cable leaves the tree (destroyed once the event
    // returns) and the list is edited: the cable as it was is removed, and when a pin lies within
    // 24 units it is stored again between its fixed end and that pin (at the front when the end
    // went back to its own pin).
    void DropCableEnd(MP1_POINT point, ConnectorViewBase& cable);
    // "Remove Cable": the cable's record leaves the list (when the cable is a child of this view).
    void RemoveCable(ConnectorViewBase& cable);
    IViewChild* CapturingChild() const { return capturing_; }

    // For the presenter: a DSP message to the module view of its handle (none: dropped).
    void DeliverToModuleView(const ModuleMessage& message);
    // UTF-8 tooltip of the front-most child hit at `point`; empty when none.
    std::string ToolTipAt(MP1_POINT point);

    // Building and wiring (Refresh's steps; a sub view's module view builds it with them).
    // Every child leaves the tree (destroyed now, or retired until the event returns).
    void ClearChildren();
    void BuildChildren(const Json::Value& node, HandleMap& handles);
    void WireConnections(const Json::Value& node, HandleMap& handles);
    // This view's "PatchAutomator" module view, made on first use.
    ModuleView* GetPatchAutomator(HandleMap& handles);
    // Every child leaves the handle map (its container is leaving the tree).
    void ChildrenLeaveHandleMap();

    // Pointer routing (IMpGraphics), points in this view's coordinates.
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t pointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t pointerReleased(int32_t flags, MP1_POINT point) override;

    const std::vector<std::unique_ptr<IViewChild>>& Children() const { return children_; }
    const MP1_RECT& Bounds() const { return bounds_; }

    // Holds the tree's event depth (and a reference on the root) while a handler runs.
    class EventScope
    {
    public:
        explicit EventScope(ViewBase& view);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        ViewBase& root_;
        bool holdsReference_; // not while the root is being destroyed
    };

protected:
    // Draws each child whose paint rectangle meets the context's clip, in list order.
    void RenderChildren(VexaDrawing_API::IMpDeviceContext* context);
    // The layout of the children inside `rect` (the root's placeInRect, and the sub view's).
    void LayoutChildren(const MP1_RECT& rect);
    // The size the layout gives a child: its document size while it stays within the tolerance
    // before the first layout, else its desired size rounded up.
    MP1_SIZE LayoutSize(IViewChild& child) const;
    // Every child measures itself against 10000 x 10000.
    void MeasureChildren();
    bool IsLaidOut() const { return laidOut_; }
    void SetBounds(const MP1_RECT& bounds) { bounds_ = bounds; }
    vexa_gui::IMpGraphicsHost* GraphicsHost() const { return getGraphicsHost(); }

private:
    void retire(std::vector<std::unique_ptr<IViewChild>> children);
    // Takes one child out of the list (with the capture and hover it holds) and retires it.
    void removeChild(IViewChild& child);
    // The pin search of a dragged cable end at `point`: the nearest pin within 24 units.
    void findPin(ConnectorViewBase& cable, MP1_POINT point, ModuleView*& view, int32_t& pin);
    // The front-most child below `child` that is hit at `point`, or null.
    IViewChild* hitBelow(IViewChild& child, MP1_POINT point);

    std::vector<std::unique_ptr<IViewChild>> children_; // the last is the front-most
    std::vector<std::unique_ptr<IViewChild>> retired_;  // root only
    int32_t eventDepth_ = 0;                            // root only
    bool destroying_ = false;                           // root only
    std::unique_ptr<IPresenter> presenter_;
    int32_t viewMode_ = kPanelMode;
    MP1_RECT bounds_{0, 0, 1000, 1000};
    bool laidOut_ = false;
    MP1_POINT lastPointer_{-1, -1};
    IViewChild* capturing_ = nullptr;
    IViewChild* hovered_ = nullptr;
    ModuleView* automator_ = nullptr;
};

} // namespace Tessorin2
