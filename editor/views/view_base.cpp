/*
 * A view that owns a list of child views, builds them from a layout node, lays them out, draws
 * them and routes the pointer to them. The list runs back to front: drawing goes in list order,
 * while hit tests, hover and presses go from the end. Pointer events go first to a capturing
 * child, then to the hovered child and, through patch cables that decline, to the children below
 * it. Each handler opens an EventScope on the root view; a child removed while any scope is open
 * is parked in the root's retired list and is destroyed only when the outermost scope closes, so a
 * handler still on the stack never runs on a freed object.
 */
#include "editor/views/view_base.h"

#include "editor/views/connector_view2.h"

#include "editor/layout/layout_document.h"
#include "editor/views/connector_view_base.h"
#include "editor/views/gui_patch_automator.h"
#include "editor/views/module_view.h"
#include "editor/views/module_view_panel.h"
#include "editor/views/module_view_struct.h"
#include "editor/views/selection_drag_box.h"

#include <algorithm>
#include <cmath>

namespace Tessorin2
{

namespace
{

// Only a strictly positive overlap counts: a right edge of 10 against a left edge of 10 gives
// width 0 and no overlap.
bool overlaps(const MP1_RECT& a, const MP1_RECT& b)
{
    const float width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const float height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0.0f && height > 0.0f;
}

// A whole value stays; others round up.
float roundUp(float value)
{
    // 10.2 becomes 11, while 10 stays 10.
    return std::ceil(value);
}

} // namespace

// No reference is taken on a root that is being destroyed; the depth is counted either way.
ViewBase::EventScope::EventScope(ViewBase& view) : root_(view.Root()), holdsReference_(!root_.destroying_)
{
    if (holdsReference_)
        root_.addRef(); // a handler may make the host drop the root
    ++root_.eventDepth_;
}

ViewBase::EventScope::~EventScope()
{
    // The list is moved out before clearing, so retired_ is already empty while the children's
    // destructors run; the reference on the root is dropped only after that.
    if (--root_.eventDepth_ == 0 && !root_.retired_.empty())
    {
        auto retired = std::move(root_.retired_);
        retired.clear();
    }
    if (holdsReference_)
        root_.release();
}

ViewBase::ViewBase() = default;

ViewBase::~ViewBase()
{
    // Set first so that scopes opened during teardown take no reference; the children are cleared
    // before the presenter is reset.
    destroying_ = true; // a GUI object that calls its host while it goes must not count the root
    capturing_ = nullptr;
    hovered_ = nullptr;
    automator_ = nullptr;
    ChildrenLeaveHandleMap();
    for (auto& child : retired_)
        child->LeaveHandleMap();
    children_.clear();
    retired_.clear();
    presenter_.reset();
}

int32_t ViewBase::attachHost(vexa::IMpUnknown* host)
{
    return MpGuiGfxBase::attachHost(host);
}

void ViewBase::AttachPresenter(std::unique_ptr<IPresenter> presenter, int32_t viewMode)
{
    viewMode_ = viewMode;
    SetPresenter(std::move(presenter));
}

void ViewBase::SetPresenter(std::unique_ptr<IPresenter> presenter)
{
    // Only when a presenter is being replaced.
    if (presenter_)
        ChildrenLeaveHandleMap();
    presenter_ = std::move(presenter);
    if (presenter_)
        presenter_->SetView(this);
}

void ViewBase::Refresh(const Json::Value&, HandleMap&) {}

int32_t ViewBase::CaptureForChild(IViewChild* child)
{
    // The child is recorded even when there is no graphics host and the answer is MP_FAIL.
    capturing_ = child;
    return GraphicsHost() ? GraphicsHost()->setCapture() : vexa::MP_FAIL;
}

void ViewBase::ReleaseCaptureForChild()
{
    capturing_ = nullptr;
    if (GraphicsHost())
        GraphicsHost()->releaseCapture();
}

void ViewBase::MarkChildDirty(const MP1_RECT& rect)
{
    if (GraphicsHost())
        GraphicsHost()->markDirty(&rect);
}

int32_t ViewBase::NewTextEntryForChild(const MP1_RECT& rect, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return GraphicsHost() ? GraphicsHost()->newTextEntry(&rect, out) : vexa::MP_FAIL;
}

int32_t ViewBase::NewPopupMenuForChild(const MP1_RECT& rect, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return GraphicsHost() ? GraphicsHost()->newPopupMenu(&rect, out) : vexa::MP_FAIL;
}

void ViewBase::MoveResizeModule(int32_t handle, const MP1_RECT& rect)
{
    // Every child with that handle is moved, not only the first.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->GetHandle() == handle)
            children_[i]->MoveResize(rect);
}

void ViewBase::DeliverToModuleView(const ModuleMessage& message)
{
    EventScope scope(*this);
    if (presenter_ == nullptr)
        return;
    if (ModuleView* view = presenter_->FindViewByHandle(message.moduleHandle))
        view->DeliverToModuleGui(message);
}

std::string ViewBase::ToolTipAt(MP1_POINT point)
{
    EventScope scope(*this);
    // Only the front-most child hit answers, even when its text is empty.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->TestHit(point))
            return (*it)->GetToolTipText(point);
    return {};
}

void ViewBase::retire(std::vector<std::unique_ptr<IViewChild>> children)
{
    // The children leave the handle map at once. If the root is inside an event they move to the
    // root's retired list; otherwise they are destroyed when `children` goes out of scope at
    // return.
    for (auto& child : children)
        child->LeaveHandleMap();
    ViewBase& root = Root();
    if (root.eventDepth_ > 0)
    {
        for (auto& child : children)
            root.retired_.push_back(std::move(child));
    }
    // Otherwise the children go when `children` does.
}

void ViewBase::removeChild(IViewChild& child)
{
    const auto it =
        std::find_if(children_.begin(), children_.end(),
                     [&child](const std::unique_ptr<IViewChild>& c) { return c.get() == &child; });
    if (it == children_.end())
        return;
    // Capture and hover are dropped before the erase so neither points at a removed child.
    if (capturing_ == &child)
        ReleaseCaptureForChild();
    if (hovered_ == &child)
        hovered_ = nullptr;
    std::vector<std::unique_ptr<IViewChild>> removed;
    removed.push_back(std::move(*it));
    children_.erase(it);
    retire(std::move(removed));
}

IViewChild* ViewBase::hitBelow(IViewChild& child, MP1_POINT point)
{
    const auto it =
        std::find_if(children_.begin(), children_.end(),
                     [&child](const std::unique_ptr<IViewChild>& c) { return c.get() == &child; });
    if (it == children_.end())
        return nullptr;
    // Walks toward the start of the list, so each step goes one child further back.
    for (auto below = it; below != children_.begin();)
    {
        --below;
        if ((*below)->TestHit(point))
            return below->get();
    }
    return nullptr;
}

void ViewBase::EndRubberBand(IViewChild& box)
{
    EventScope scope(*this); // the box's handler is on the stack: it goes when the event returns
    // Read before removeChild, which may destroy the box if no event is open.
    const MP1_RECT band = box.GetLayoutRect();
    removeChild(box);
    IPresenter* presenter = GetPresenter();
    if (presenter == nullptr)
        return;
    for (const auto& child : children_)
    {
        const MP1_RECT r = child->GetLayoutRect();
        // Edges count as inside: a module exactly the size of the band is selected.
        if (r.left >= band.left && r.top >= band.top && r.right <= band.right && r.bottom <= band.bottom)
            presenter->SelectModule(child->GetHandle());
    }
}

void ViewBase::ClearChildren()
{
    if (capturing_ != nullptr)
        ReleaseCaptureForChild();
    hovered_ = nullptr;
    automator_ = nullptr;
    retire(std::move(children_));
    // Clears the moved-from vector, whose contents are otherwise left unspecified.
    children_.clear();
}

void ViewBase::ChildrenLeaveHandleMap()
{
    for (auto& child : children_)
        child->LeaveHandleMap();
}

void ViewBase::BuildChildren(const Json::Value& node, HandleMap& handles)
{
    hovered_ = nullptr;
    for (const Json::Value& entry : layoutArray(node, "modules"))
    {
        // A structure view shows its connection lines and every module as a box with its pins,
        // except the group frames, which draw themselves.
        const std::string type = layoutText(entry, "type");
        if (viewMode_ == kStructureMode && type == "Line")
        {
            children_.push_back(std::make_unique<ConnectorView2>(entry, *this));
            continue;
        }
        std::unique_ptr<ModuleView> view;
        // In structure mode, group frames are the only entries shown as panel views.
        if (viewMode_ == kStructureMode && type != "TS Structure Group2")
            view = std::make_unique<ModuleViewStruct>(entry, *this, handles);
        else
            view = std::make_unique<ModuleViewPanel>(entry, *this, handles);
        // A selected module is framed in edit mode; the frame ends up in front of it.
        if (view->IsSelected() != 0 && presenter_ != nullptr && presenter_->IsEditMode())
            children_.push_back(view->CreateAdorner(*this));
        // Each view enters the handle map before it joins the list.
        view->EnterHandleMap(handles);
        children_.push_back(std::move(view));
    }
    // The document lists modules front to back; the last child is drawn last and hit first.
    std::reverse(children_.begin(), children_.end());
}

ModuleView* ViewBase::GetPatchAutomator(HandleMap& handles)
{
    // Made once per view and only with a presenter; without one the answer is null. It is pushed
    // last, which makes it the front-most child.
    if (automator_ == nullptr && presenter_ != nullptr)
    {
        auto view =
            std::make_unique<ModuleViewPanel>(u"PatchAutomator", *this, presenter_->NextLocalHandle());
        view->EnterHandleMap(handles);
        if (GuiPatchAutomator3* automator = view->Automator())
            automator->SetGuiHost(presenter_->GetGuiHost());
        automator_ = view.get();
        children_.push_back(std::move(view));
    }
    return automator_;
}

void ViewBase::RenderChildren(VexaDrawing_API::IMpDeviceContext* context)
{
    MP1_RECT clip{};
    context->getCurrentClip(&clip);
    for (size_t i = 0; i < children_.size(); ++i)
    {
        IViewChild& child = *children_[i];
        // Children outside the clip are skipped; later children draw over earlier ones.
        if (overlaps(child.GetPaintRect(), clip))
            child.RenderTo(context);
    }
}

MP1_SIZE ViewBase::LayoutSize(IViewChild& child) const
{
    const MP1_RECT r = child.GetLayoutRect();
    const MP1_SIZE documentSize{r.right - r.left, r.bottom - r.top};
    MP1_SIZE desired{};
    if (documentSize.width != 0.0f || documentSize.height != 0.0f)
    {
        // Pre-filled so a child that does not write a size keeps its document size.
        desired = documentSize;
        child.ComputeDesiredSize(documentSize, &desired);
        const float tolerance = viewMode_ == kPanelMode ? 3.0f : 0.0f;
        // Panel mode, first layout, document 100 x 40, desired 102 x 40: within the tolerance of
        // 3, so 100 x 40 is kept. After the first layout 102 x 40 is used.
        if (!laidOut_ && std::fabs(desired.width - documentSize.width) <= tolerance &&
            std::fabs(desired.height - documentSize.height) <= tolerance)
            return documentSize;
    }
    else
    {
        // A child without a document size is measured against 100 x 100.
        desired = {100.0f, 100.0f};
        child.ComputeDesiredSize({100.0f, 100.0f}, &desired);
    }
    return {roundUp(desired.width), roundUp(desired.height)};
}

void ViewBase::LayoutChildren(const MP1_RECT& rect)
{
    bounds_ = rect;
    for (size_t i = 0; i < children_.size(); ++i)
    {
        IViewChild& child = *children_[i];
        // Connectors are skipped here and placed in the second pass, since their position depends
        // on the modules'.
        if (!child.HasVisual() || dynamic_cast<ConnectorViewBase*>(&child) != nullptr)
            continue;
        const MP1_RECT r = child.GetLayoutRect();
        const MP1_SIZE size = LayoutSize(child);
        child.PlaceInRect({r.left, r.top, r.left + size.width, r.top + size.height});
    }
    // Cables follow their end points, now that the modules are placed.
    for (size_t i = 0; i < children_.size(); ++i)
        if (dynamic_cast<ConnectorViewBase*>(children_[i].get()) != nullptr)
            children_[i]->PlaceInRect({0.0f, 0.0f, 10.0f, 10.0f});
    // From now on LayoutSize uses desired sizes instead of the document's.
    laidOut_ = true;
}

void ViewBase::MeasureChildren()
{
    for (size_t i = 0; i < children_.size(); ++i)
    {
        MP1_SIZE desired{10000.0f, 10000.0f};
        children_[i]->ComputeDesiredSize({10000.0f, 10000.0f}, &desired);
    }
}

int32_t ViewBase::pointerMoved(int32_t flags, MP1_POINT point)
{
    EventScope scope(*this);
    // Recorded so pointerPressed can tell whether a move has to be replayed first.
    lastPointer_ = point;
    if (capturing_ != nullptr)
    {
        capturing_->PointerMoved(flags, point);
        return 0;
    }
    IViewChild* hit = nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->TestHit(point))
        {
            hit = it->get();
            break;
        }
    // Hover flags change only when the front-most hit child changes; a captured pointer skips
    // hover tracking altogether.
    if (hit != hovered_)
    {
        if (hovered_ != nullptr)
            hovered_->SetHover(false);
        hovered_ = hit;
        if (hovered_ != nullptr)
            hovered_->SetHover(true);
    }
    if (hovered_ != nullptr)
        hovered_->PointerMoved(flags, point);
    return 0;
}

int32_t ViewBase::pointerPressed(int32_t flags, MP1_POINT point)
{
    EventScope scope(*this);
    // Replays a move with the button bits cleared so hover is current at the press. It calls
    // ViewBase's version directly because the point is already in this view's coordinates, and
    // SubView's override would subtract the offset a second time.
    if (point.x != lastPointer_.x || point.y != lastPointer_.y)
        ViewBase::pointerMoved(flags & ~(kPointerLeftButton | kPointerRightButton),
                               point); // this view's coordinates
    if (capturing_ != nullptr)
        return capturing_->PointerPressed(flags, point);
    // A patch cable that does not take the press lets it through to the child under it.
    for (IViewChild* child = hovered_; child != nullptr; child = hitBelow(*child, point))
    {
        const int32_t answer = child->PointerPressed(flags, point);
        // A child that took the capture handles the press; one that also answered 1 (its context
        // menu is open) leaves nothing for this view to do: no second menu.
        if (capturing_ != nullptr && capturing_ == child)
            return answer == 1 ? 1 : 0;
        // 0 or 1 means the child took the press.
        if (answer == 0 || answer == 1)
            return answer;
        const auto* cable = dynamic_cast<ConnectorViewBase*>(child);
        // The search goes on to the child below only for a patch cable that answered -1.
        if (answer != -1 || cable == nullptr || !cable->IsPatchCable())
            break;
    }
    // The rubber band is pushed last, making it the front-most child.
    if (presenter_ != nullptr && presenter_->IsEditMode() && (flags & kPointerLeftButton) != 0)
    {
        // In edit mode a left press on the background selects by rubber band.
        children_.push_back(std::make_unique<SelectionDragBox>(*this, point));
        return 0;
    }
    // Otherwise the background press goes to the presenter and the press answers -1.
    if (presenter_ != nullptr)
        presenter_->OnBackgroundPressed(-1, 0);
    return -1;
}

int32_t ViewBase::pointerReleased(int32_t flags, MP1_POINT point)
{
    EventScope scope(*this);
    // Only a capturing child gets the release; the answer is always 0.
    if (capturing_ != nullptr)
        capturing_->PointerReleased(flags, point);
    return 0;
}

} // namespace Tessorin2
