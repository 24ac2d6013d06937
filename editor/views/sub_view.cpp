/*
 * Shows a nested container's children inside a module view: towards the module view it draws,
 * measures and takes the pointer, and towards its children it acts as their view. The host set in
 * attachHost must be a ModuleView; without one the sub view is never shown, is its own root and
 * passes nothing upward. offset_ links the two coordinate spaces: a content point is the module
 * view's GUI point minus offset_, so computeDesiredSize, ReportExtentToParent and startGui, which
 * set it, decide where every later render, pointer event and child rectangle lands. Cable drags,
 * cable visibility and point mapping go on to the view that holds the module view.
 */
#include "editor/views/sub_view.h"

#include "editor/views/module_view.h"
#include "editor/views/transforms.h"
#include "sdk/mp_string.h"

#include <algorithm>
#include <cmath>

namespace Tessorin2
{

// In panel mode pins 0 and 2 control visibility (either one shows the content); in any other mode
// only pin 1 does.
SubView::SubView(int32_t viewMode) : parentMode_(viewMode)
{
    if (parentMode_ == kPanelMode)
    {
        registerPin(0, showOnParent_, &SubView::OnShowPinChanged);
        registerPin(2, showOnParent2_, &SubView::OnShowPinChanged);
    }
    else
        registerPin(1, showOnModule_, &SubView::OnShowPinChanged);
}

vexa::IMpUnknown* SubView::Create()
{
    return static_cast<vexa::IMpUserInterface2B*>(new SubView(kPanelMode));
}

int32_t SubView::attachHost(vexa::IMpUnknown* host)
{
    // Null when the host is not a ModuleView, which makes Root this view, the skin name empty and
    // IsShownInParent false.
    moduleView_ = dynamic_cast<ModuleView*>(host);
    return ViewBase::attachHost(host);
}

ViewBase& SubView::Root()
{
    return moduleView_ ? moduleView_->Parent().Root() : *this;
}

std::string SubView::GetSkinName()
{
    return moduleView_ ? moduleView_->Parent().GetSkinName() : std::string();
}

bool SubView::IsShownInParent()
{
    if (moduleView_ == nullptr || !moduleView_->IsVisible())
        return false;
    return parentMode_ == kPanelMode ? showOnParent_.getValue() || showOnParent2_.getValue()
                                     : showOnModule_.getValue();
}

void SubView::OnShowPinChanged(int32_t)
{
    RefreshCableVisibility(); // cables to modules inside may appear or vanish
    // Marks with no rectangle, since the whole content appears or disappears.
    if (GraphicsHost() != nullptr)
        GraphicsHost()->markDirty(nullptr);
}

int32_t SubView::startGui()
{
    RefreshCableVisibility();
    if (GraphicsHost() != nullptr)
        GraphicsHost()->markDirty(nullptr);
    int32_t x = 0;
    int32_t y = 0;
    if (IPresenter* presenter = GetPresenter())
        presenter->GetOriginOffset(&x, &y);
    // Offset is the presenter's origin minus the module view's corner; with no presenter and a
    // corner of (40, 30) it becomes (-40, -30).
    const MP1_RECT r = moduleView_ ? moduleView_->GetLayoutRect() : MP1_RECT{};
    offset_ = {static_cast<float>(x) - r.left, static_cast<float>(y) - r.top};
    return vexa::MP_OK;
}

MP1_RECT SubView::ComputeChildExtent(bool rounded)
{
    // Starts inverted so the first visible child sets every edge.
    MP1_RECT box{200000.0f, 200000.0f, -200000.0f, -200000.0f};
    for (const auto& child : Children())
    {
        if (!child->HasVisual())
            continue;
        const MP1_RECT r = child->GetLayoutRect();
        const MP1_SIZE size = LayoutSize(*child);
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.left + size.width);
        box.bottom = std::max(box.bottom, r.top + size.height);
    }
    // The right edge is still at its start value only when no visible child was found.
    if (box.right == -200000.0f)
        return {0.0f, 0.0f, 10.0f, 10.0f};
    // Children at (12.5, 8) sized 50 x 20 and at (70, 40) sized 30 x 30 give (12.5, 8, 100, 70),
    // rounded to (12, 8, 100, 70).
    if (rounded)
        box = {std::floor(box.left), std::floor(box.top), std::ceil(box.right), std::ceil(box.bottom)};
    return box;
}

int32_t SubView::computeDesiredSize(MP1_SIZE, MP1_SIZE* desired)
{
    extent_ = ComputeChildExtent(false);
    if (desired != nullptr)
        *desired = {std::max(0.0f, extent_.right - extent_.left),
                    std::max(0.0f, extent_.bottom - extent_.top)};
    // Left 12.5 gives an offset of -12, so toContent maps GUI x 0 to content x 12 and the
    // left-most child starts at the module view's edge.
    offset_ = {-std::floor(extent_.left), -std::floor(extent_.top)};
    return vexa::MP_OK;
}

int32_t SubView::placeInRect(const MP1_RECT* rect)
{
    // A null rectangle is ignored, yet still answers MP_OK.
    if (rect != nullptr)
    {
        MpGuiGfxBase::placeInRect(rect);
        LayoutChildren(*rect);
    }
    return vexa::MP_OK;
}

int32_t SubView::renderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    if (context == nullptr || !IsShownInParent())
        return vexa::MP_FAIL;
    MP1_MATRIX_3X2 saved{};
    // The module view's transform is restored afterwards so that its later drawing is not shifted
    // by the content offset.
    context->getTransform(&saved);
    const MP1_MATRIX_3X2 moved = translatedBefore(saved, offset_.x, offset_.y);
    context->setTransform(&moved);
    RenderChildren(context);
    context->setTransform(&saved);
    return vexa::MP_OK;
}

int32_t SubView::pointerPressed(int32_t flags, MP1_POINT point)
{
    // While hidden every pointer event answers -1, the answer ViewBase::pointerPressed treats as
    // not taken.
    return IsShownInParent() ? ViewBase::pointerPressed(flags, toContent(point)) : -1;
}

int32_t SubView::pointerMoved(int32_t flags, MP1_POINT point)
{
    return IsShownInParent() ? ViewBase::pointerMoved(flags, toContent(point)) : -1;
}

int32_t SubView::pointerReleased(int32_t flags, MP1_POINT point)
{
    return IsShownInParent() ? ViewBase::pointerReleased(flags, toContent(point)) : -1;
}

int32_t SubView::testHit(MP1_POINT point)
{
    if (!IsShownInParent())
        return vexa::MP_FAIL;
    const MP1_POINT inner = toContent(point);
    const auto& children = Children();
    // Walks from the last child, the front-most, so it tests children in the order ViewBase routes
    // presses.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->TestHit(inner))
            return vexa::MP_OK;
    return vexa::MP_FAIL;
}

int32_t SubView::tooltipAt(MP1_POINT point, vexa::IString* out)
{
    // Not limited to the shown state; an empty tooltip is still written to `out` and answers
    // MP_FAIL.
    const std::string text = ToolTipAt(toContent(point));
    if (out != nullptr)
        out->assignBytes(text.data(), static_cast<int32_t>(text.size()));
    return text.empty() ? vexa::MP_FAIL : vexa::MP_OK;
}

int32_t SubView::CaptureForChild(IViewChild* child)
{
    return IsShownInParent() ? ViewBase::CaptureForChild(child) : vexa::MP_FAIL;
}

MP1_POINT SubView::toParent(MP1_POINT point) const
{
    if (moduleView_ == nullptr)
        return point;
    // The content offset, then the module view's corner and its GUI rectangle's corner.
    const MP1_RECT r = moduleView_->GetLayoutRect();
    const MP1_RECT& gui = moduleView_->GuiRect();
    // Content (20, 10) with offset (-12, -8), module corner (100, 50) and GUI corner (2, 3) gives
    // (110, 55).
    return {point.x + offset_.x + r.left + gui.left, point.y + offset_.y + r.top + gui.top};
}

void SubView::BeginCableDrag(ModuleView& view, int32_t pinId, MP1_POINT point, bool pickUp,
                             bool structureLine)
{
    if (moduleView_ == nullptr)
        return;
    moduleView_->Parent().BeginCableDrag(view, pinId, toParent(point), pickUp, structureLine);
}

void SubView::RefreshCableVisibility()
{
    if (moduleView_ != nullptr)
        moduleView_->Parent().RefreshCableVisibility();
}

MP1_POINT SubView::MapPointToParent(ViewBase& target, MP1_POINT point)
{
    // Each level converts the point once and hands it up, stopping at `target` or at a view with
    // no module view.
    if (&target == this || moduleView_ == nullptr)
        return point;
    return moduleView_->Parent().MapPointToParent(target, toParent(point));
}

void SubView::FindPinAt(ConnectorViewBase& cable, MP1_POINT point, float& bestDistance, ModuleView*& bestView,
                        int32_t& bestPin)
{
    const MP1_POINT inner = toContent(point);
    const auto& children = Children();
    // Front-most child first; the best distance, view and pin carry over from child to child.
    for (size_t i = children.size(); i-- > 0;)
        children[i]->FindPinAt(cable, inner, bestDistance, bestView, bestPin);
}

void SubView::MarkChildDirty(const MP1_RECT& rect)
{
    // Children report content coordinates; the host works in the module view's GUI coordinates.
    ViewBase::MarkChildDirty(fromContent(rect));
}

int32_t SubView::NewTextEntryForChild(const MP1_RECT& rect, void** out)
{
    return ViewBase::NewTextEntryForChild(fromContent(rect), out);
}

int32_t SubView::NewPopupMenuForChild(const MP1_RECT& rect, void** out)
{
    return ViewBase::NewPopupMenuForChild(fromContent(rect), out);
}

void SubView::ReportExtentToParent()
{
    if (moduleView_ == nullptr)
        return;
    // Rounded, so small moves inside the same whole unit cause no resize.
    const MP1_RECT e = ComputeChildExtent(true);
    if (e.left == extent_.left && e.top == extent_.top && e.right == extent_.right &&
        e.bottom == extent_.bottom)
        return;
    MP1_RECT r = moduleView_->GetLayoutRect();
    // In panel mode the module view's corner moves with the extent's corner: left going from 12 to
    // 4 moves a module at 100 to 92, and with the offset now -4 the content stays where it was on
    // the panel.
    if (moduleView_->Parent().ViewMode() == kPanelMode)
    {
        r.left += e.left - extent_.left;
        r.top += e.top - extent_.top;
    }
    extent_ = e;
    offset_ = {-e.left, -e.top};
    moduleView_->Parent().MoveResizeModule(
        moduleView_->GetHandle(), {r.left, r.top, r.left + (e.right - e.left), r.top + (e.bottom - e.top)});
}

} // namespace Tessorin2
