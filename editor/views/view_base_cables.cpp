/*
 * Patch cable views live here as children of ViewBase. A notifier view is linked to the patch
 * automator's patch-cable parameter, and RebuildPatchCables replaces every patch cable view from a
 * serialized list. Drags start by picking up an existing end or by drawing a new cable, and drops
 * are turned into remove and add requests to the presenter. Removals made while a cable's own
 * handler runs happen under an EventScope and go through retire or removeChild, so the handler's
 * object is not destroyed during the call.
 */
#include "editor/views/connector_view2.h"
#include "editor/views/gui_patch_automator.h"
#include "editor/views/module_view.h"
#include "editor/views/module_view_panel.h"
#include "editor/views/patch_cable_view.h"
#include "editor/views/view_base.h"
#include "engine/voices/patch_cable_list.h"

#include <algorithm>

namespace Tessorin2
{

namespace
{

// The "PatchCables" host control (49) as a module parameter id: its complement, any module.
constexpr int32_t kPatchCablesParameterId = -50;
// A dragged end reaches pins within 24 units (squared).
constexpr float kPinSearchRadiusSquared = 576.0f;

} // namespace

// Does nothing without a presenter; otherwise the notifier is always added, even when no automator
// or parameter pin is found.
void ViewBase::AddCableNotifier(HandleMap& handles)
{
    if (presenter_ == nullptr)
        return;
    auto made = std::make_unique<ModuleViewPanel>(u"TS PatchCableChangeNotifier", *this,
                                                  presenter_->NextLocalHandle());
    // Taken before ownership moves into children_; the heap object stays where it is after the
    // move.
    ModuleView* notifier = made.get();
    notifier->EnterHandleMap(handles);
    children_.push_back(std::move(made));

    ModuleView* automatorView = GetPatchAutomator(handles);
    GuiPatchAutomator3* automator = automatorView != nullptr ? automatorView->Automator() : nullptr;
    if (automator == nullptr)
        return;
    // Module -1 and field 0 ask for the host-wide parameter; -1 back means no pin was registered.
    const int32_t pin = automator->RegisterParameterPin(-1, kPatchCablesParameterId, 0);
    if (pin == -1)
        return; // no patch-cable parameter: the notifier stays unlinked
    // Linked in both directions, the same way WireConnections links the document's connections.
    automatorView->AddPinLink(pin, notifier, 0);
    notifier->AddPinLink(0, automatorView, pin);
}

// Null bytes or a size of zero or less give an empty list, so every patch cable view except a
// captured one is removed and none is made.
void ViewBase::RebuildPatchCables(const void* bytes, int32_t size)
{
    EventScope scope(*this); // a cable whose handler is running goes once the event returns
    std::vector<std::unique_ptr<IViewChild>> removed;
    // Erasing returns the next iterator, so the loop only advances on children it keeps.
    for (auto it = children_.begin(); it != children_.end();)
    {
        auto* cable = dynamic_cast<ConnectorViewBase*>(it->get());
        // A cable being dragged stays on the pointer; its drop edits the list again.
        if (cable == nullptr || !cable->IsPatchCable() || cable == capturing_)
        {
            ++it;
            continue;
        }
        // Cleared so hover never refers to a view that has left the list.
        if (hovered_ == cable)
            hovered_ = nullptr;
        removed.push_back(std::move(*it));
        it = children_.erase(it);
    }
    // The removed views are handed to retire rather than destroyed here.
    retire(std::move(removed));

    const PatchCableList list(bytes, bytes != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
    for (const PatchCable& record : list.Cables())
    {
        auto cable = std::make_unique<PatchCableView>(*this, record.fromModule, record.fromPin,
                                                      record.toModule, record.toPin);
        PatchCableView& view = *cable;
        children_.push_back(std::move(cable));
        // desired starts at the offered 100000 by 100000, so a cable that leaves it unchanged
        // covers that whole area from the origin.
        MP1_SIZE desired{100000.0f, 100000.0f};
        view.ComputeDesiredSize({100000.0f, 100000.0f}, &desired);
        view.PlaceInRect({0.0f, 0.0f, desired.width, desired.height});
    }
    if (GraphicsHost() != nullptr)
        GraphicsHost()->markDirty(nullptr);
}

void ViewBase::BeginCableDrag(ModuleView& view, int32_t pinId, MP1_POINT point, bool pickUp,
                              bool structureLine)
{
    const int32_t handle = view.GetHandle();
    if (pickUp)
    {
        // Searched from the back, so the most recently added cable at the pin is taken; a cable
        // with both ends on this pin is picked up by its from end.
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        {
            auto* cable = dynamic_cast<PatchCableView*>(it->get());
            if (cable == nullptr)
                continue;
            if (cable->FromModule() == handle && cable->FromPin() == pinId)
            {
                cable->StartEndDrag(kFromEnd, point);
                return;
            }
            if (cable->ToModule() == handle && cable->ToPin() == pinId)
            {
                cable->StartEndDrag(kToEnd, point);
                return;
            }
        }
        // Picking up at a pin with no cable does nothing.
        return;
    }
    // The new cable's to end is module -1, pin -1 until it is dropped.
    std::unique_ptr<ConnectorViewBase> cable;
    if (structureLine)
        cable = std::make_unique<ConnectorView2>(*this, handle, pinId, -1, -1);
    else
        cable = std::make_unique<PatchCableView>(*this, handle, pinId, -1, -1);
    ConnectorViewBase& drawn = *cable;
    drawn.SetFromPoint(point);
    drawn.SetKind(structureLine ? kStructureLineKind : kPatchCableKind);
    children_.push_back(std::move(cable));
    // Drag starts after the push; drawn still refers to the heap object the list now owns.
    drawn.StartEndDrag(kToEnd, point);
    CaptureForChild(&drawn);
}

// Children are asked from last to first, each able to lower best; with the radius 576, a pin 20
// units away (400) is found, one 25 away (625) is not, and none found leaves view null and pin -1.
void ViewBase::findPin(ConnectorViewBase& cable, MP1_POINT point, ModuleView*& view, int32_t& pin)
{
    float best = kPinSearchRadiusSquared;
    view = nullptr;
    pin = -1;
    for (size_t i = children_.size(); i-- > 0;)
        children_[i]->FindPinAt(cable, point, best, view, pin);
}

void ViewBase::SnapCableEnd(ConnectorViewBase& cable)
{
    ModuleView* view = nullptr;
    int32_t pin = -1;
    findPin(cable, cable.DraggedPoint(), view, pin);
    if (view == nullptr)
        return;
    // With no pin in reach the end stays where the pointer put it; otherwise it jumps to the pin's
    // point, mapped into this view's coordinates.
    cable.SetDraggedPoint(view->Parent().MapPointToParent(*this, view->GetPinPoint(cable.Kind(), pin)));
}

void ViewBase::DropCableEnd(MP1_POINT point, ConnectorViewBase& cable)
{
    EventScope scope(*this); // the cable's own handler is running: it is destroyed afterwards
    const auto it =
        std::find_if(children_.begin(), children_.end(),
                     [&cable](const std::unique_ptr<IViewChild>& c) { return c.get() == &cable; });
    if (it == children_.end())
        return;
    // Marked before removal so the area the cable covered is repainted without it.
    MarkChildDirty(cable.GetPaintRect());
    removeChild(cable); // out of the list now; alive until the outermost event returns

    if (!cable.IsPatchCable())
    {
        // A structure line is offered to children from last to first until one accepts it.
        for (size_t i = children_.size(); i-- > 0;)
            if (children_[i]->AcceptCableEnd(point, cable))
                break;
        return;
    }

    ModuleView* found = nullptr;
    int32_t foundPin = -1;
    // Searched after removeChild, so the dropped cable itself is not among the children asked.
    findPin(cable, cable.DraggedPoint(), found, foundPin);
    const int32_t foundModule = found != nullptr ? found->GetHandle() : -1;
    const int32_t fixedModule = cable.FixedEndModule();
    const int32_t fixedPin = cable.FixedEndPin();
    const bool toEnd = cable.DraggedEnd() == kToEnd;
    // Example: a to end picked up from module 7 pin 2 and dropped back on module 7 pin 2 gives
    // droppedBack true.
    const int32_t startModule = toEnd ? cable.ToModule() : cable.FromModule();
    const int32_t startPin = toEnd ? cable.ToPin() : cable.FromPin();

    IPresenter* presenter = presenter_.get();
    if (presenter == nullptr)
        return;
    // The old cable is removed even when no pin is found, so dropping in empty space deletes it; a
    // newly drawn cable sends its -1 to end here too.
    presenter->RemovePatchCable(cable.FromModule(), cable.FromPin(), cable.ToModule(), cable.ToPin());
    // A new cable is added only when both a target pin and a valid fixed end exist.
    if (found != nullptr && fixedModule >= 0)
    {
        const bool droppedBack = foundModule == startModule && foundPin == startPin;
        presenter->AddPatchCable(fixedModule, fixedPin, foundModule, foundPin, droppedBack);
    }
    if (GraphicsHost() != nullptr)
        GraphicsHost()->markDirty(nullptr);
}

// Forwards a removal only for a cable still in the list; the view itself stays until the list is
// rebuilt.
void ViewBase::RemoveCable(ConnectorViewBase& cable)
{
    EventScope scope(*this);
    const bool isChild =
        std::any_of(children_.begin(), children_.end(),
                    [&cable](const std::unique_ptr<IViewChild>& c) { return c.get() == &cable; });
    if (isChild && presenter_ != nullptr)
        presenter_->RemovePatchCable(cable.FromModule(), cable.FromPin(), cable.ToModule(), cable.ToPin());
}

void ViewBase::RefreshCableVisibility()
{
    for (size_t i = 0; i < children_.size(); ++i)
        if (auto* cable = dynamic_cast<PatchCableView*>(children_[i].get()))
            cable->RefreshVisibility();
}

// At this level a point is answered unchanged.
MP1_POINT ViewBase::MapPointToParent(ViewBase&, MP1_POINT point)
{
    return point;
}

} // namespace Tessorin2
