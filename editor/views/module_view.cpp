/*
 * Hosts one module's GUI object in the editor: it builds the object from the module type, or a sub
 * view for a container, serves as its host, and routes pointer, menu, tooltip and geometry calls
 * through it. A value the GUI sends goes to every linked view, which delivers it to its own GUI
 * and passes it on along its own links. A per-view nesting depth and a per-change delivery budget
 * bound this travel. Views leave the handle map before their GUI object is released, and from then
 * on sends are dropped.
 */
#include "editor/views/module_view.h"

#include "editor/layout/layout_document.h"
#include "editor/menus/context_items_sink.h"
#include "editor/views/gui_patch_automator.h"
#include "editor/views/resize_adorner.h"
#include "editor/views/sub_view.h"
#include "editor/views/view_base.h"
#include "engine/util/utf8.h"
#include "registry/module_factory.h"
#include "sdk/mp_string.h"

#include <algorithm>

namespace Tessorin2
{

namespace
{

// One change travelling along pin links, from the send or delivery that starts it to its end. The
// depth limit ends every loop, but links that loop with fan-out multiply the deliveries at each of
// its levels: a malformed layout of a few links reaches millions. Past the budget the rest of the
// change is dropped, as a value at the depth limit is. [UI thread]
class ChangeTravel
{
public:
    // Only the outermost travel refills the budget, so a change and every delivery nested in it
    // share one budget of kMaxDeliveriesPerChange.
    ChangeTravel()
    {
        if (travelling_++ == 0)
            deliveriesLeft_ = kMaxDeliveriesPerChange;
    }
    ~ChangeTravel() { --travelling_; }
    ChangeTravel(const ChangeTravel&) = delete;
    ChangeTravel& operator=(const ChangeTravel&) = delete;

    // Each linked delivery spends one; once the budget reaches 0, every further delivery of the
    // same change is refused until a new outermost travel begins.
    static bool SpendDelivery()
    {
        if (deliveriesLeft_ <= 0)
            return false;
        --deliveriesLeft_;
        return true;
    }

private:
    static inline int32_t travelling_ = 0;
    static inline int32_t deliveriesLeft_ = 0;
};

MP1_RECT documentRect(const Json::Value& entry, int32_t viewMode)
{
    // Panel mode reads the p-prefixed keys; any other mode reads the s-prefixed ones.
    if (viewMode == kPanelMode)
        return {layoutFloat(entry, "pl"), layoutFloat(entry, "pt"), layoutFloat(entry, "pr"),
                layoutFloat(entry, "pb")};
    return {layoutFloat(entry, "sl"), layoutFloat(entry, "st"), layoutFloat(entry, "sr"),
            layoutFloat(entry, "sb")};
}

// Queries `object` for `iid` into `field` (left null when it does not answer).
template <class Interface>
void queryInto(vexa::IMpUnknown* object, const vexa::MpGuid& iid, Interface*& field)
{
    void* found = nullptr;
    // Only an MP_OK answer writes the field, so the field keeps its old value when the object does
    // not answer.
    if (object->queryInterface(iid, &found) == vexa::MP_OK)
        field = static_cast<Interface*>(found);
}

template <class Interface> void releaseField(Interface*& field)
{
    if (field != nullptr)
    {
        Interface* held = field;
        // The field is cleared before release, so a call that reaches this view while the object
        // goes away finds null rather than a released pointer.
        field = nullptr;
        held->release();
    }
}

} // namespace

ModuleView::ModuleView(const Json::Value& entry, ViewBase& parent) : ViewChild(entry, parent)
{
    rect_ = documentRect(entry, parent.ViewMode());
    selected_ = layoutBool(entry, "selected") ? 1 : 0;
    const std::string type = layoutText(entry, "type");
    isContainer_ = type == "Container";
    // moduleType_ is null when the factory knows no such type; CreateGuiObject then makes nothing
    // and GetPatchPoints answers an empty list.
    moduleType_ = moduleFactory().FindModuleInfo(decodeUtf8(type));
}

ModuleView::ModuleView(const std::u16string& moduleId, ViewBase& parent, int32_t handle)
    : ViewChild(handle, parent), moduleType_(moduleFactory().FindModuleInfo(moduleId))
{
}

ModuleView::~ModuleView()
{
    // Leaving first sets leaving_, so values the GUI object sends while it is being released are
    // dropped.
    LeaveHandleMap();
    releaseGuiObject();
}

void ModuleView::releaseGuiObject()
{
    // subView_ only aliases a container's GUI object and holds no reference; the interface fields
    // below hold the references that keep it alive.
    subView_ = nullptr;
    releaseField(graphics2_);
    releaseField(graphics_);
    releaseField(gui2B_);
    releaseField(gui_);
    releaseField(legacyGui_);
}

void ModuleView::EnterHandleMap(HandleMap& handles)
{
    // enteredIn_ is set only when this view won the handle, so a view that was turned away does
    // not erase the one holding it.
    if (handles.emplace(GetHandle(), this).second)
        enteredIn_ = &handles;
}

void ModuleView::LeaveHandleMap()
{
    leaving_ = true;
    if (enteredIn_ != nullptr)
    {
        const auto it = enteredIn_->find(GetHandle());
        if (it != enteredIn_->end() && it->second == this)
            enteredIn_->erase(it);
        enteredIn_ = nullptr;
    }
    // A container's nested views leave with it, so none stays in the map after the container goes.
    if (subView_ != nullptr)
        subView_->ChildrenLeaveHandleMap();
}

const std::vector<PatchPointDescription>& ModuleView::GetPatchPoints() const
{
    static const std::vector<PatchPointDescription> none;
    return moduleType_ ? moduleType_->PatchPoints() : none;
}

const Module_Info* ModuleView::GuiDescription() const
{
    return isContainer_ ? moduleFactory().FindModuleInfo(u"ContainerX") : moduleType_;
}

GuiPatchAutomator3* ModuleView::Automator() const
{
    // Null unless the hosted GUI object is a GuiPatchAutomator3.
    return dynamic_cast<GuiPatchAutomator3*>(gui_);
}

void ModuleView::ForgetGuiHost()
{
    if (GuiPatchAutomator3* automator = Automator())
        automator->ForgetGuiHost();
}

void ModuleView::CreateGuiObject()
{
    if (moduleType_ == nullptr)
        return;
    // A current GUI object gets all four interfaces. A legacy one is tried only when the type
    // declares graphics API 0 and makes no current GUI. It gets no graphics interfaces, so
    // pointer, hit and tooltip calls find graphics_ and graphics2_ null.
    vexa::IMpUnknown* object = moduleType_->CreateSdkObject(vexa::MP_SUBTYPE_GUI);
    if (object != nullptr)
    {
        queryInto(object, vexa::IID_IMpUserInterface2, gui_);
        queryInto(object, vexa::IID_IMpUserInterface2B, gui2B_);
        queryInto(object, vexa_gui_api::IID_IMpGraphics, graphics_);
        queryInto(object, vexa_gui_api::IID_IMpGraphics2, graphics2_);
        if (gui_ != nullptr)
            gui_->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(this));
    }
    else if (moduleType_->GraphicsApi() == 0 &&
             (object = moduleType_->CreateSdkObject(vexa::MP_SUBTYPE_LEGACY_GUI)) != nullptr)
    {
        queryInto(object, vexa::IID_IMpUserInterface, legacyGui_);
        queryInto(object, vexa::IID_IMpUserInterface2, gui_);
        queryInto(object, vexa::IID_IMpUserInterface2B, gui2B_);
        if (gui_ != nullptr)
            gui_->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(this));
        else
        {
            // Without IMpUserInterface2 the legacy object is attached through the older host: by
            // IMpLegacyInitialization when it answers, otherwise by a direct cast.
            vexa::IMpLegacyInitialization* init = nullptr;
            queryInto(object, vexa::IID_IMpLegacyInitialization, init);
            if (init != nullptr)
            {
                init->attachHost(static_cast<vexa::IMpUserInterfaceHost*>(this));
                // Drops the reference the query added; the view keeps no pointer to this
                // interface.
                init->release();
            }
            else if (auto* oldSchool = dynamic_cast<IoldSchoolInitialisation*>(object))
                oldSchool->attachHost(static_cast<vexa::IMpUserInterfaceHost*>(this));
        }
    }
    if (object != nullptr)
        object->release(); // the view keeps only the references of its interface fields
}

void ModuleView::CreateContainerSubView(const Json::Value& entry, HandleMap& handles)
{
    auto* sub = new SubView(Parent().ViewMode());
    // The casts pick the IMpGraphics2 base as the one IMpUnknown the queries go through.
    queryInto(static_cast<vexa_gui_api::IMpGraphics2*>(sub), vexa::IID_IMpUserInterface2, gui_);
    queryInto(static_cast<vexa_gui_api::IMpGraphics2*>(sub), vexa::IID_IMpUserInterface2B, gui2B_);
    queryInto(static_cast<vexa_gui_api::IMpGraphics2*>(sub), vexa_gui_api::IID_IMpGraphics, graphics_);
    queryInto(static_cast<vexa_gui_api::IMpGraphics2*>(sub), vexa_gui_api::IID_IMpGraphics2, graphics2_);
    // subView_ takes no reference of its own; once the creation reference is released below, the
    // queried fields' references keep the sub view alive.
    subView_ = sub;
    sub->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(this));
    // The host and the sub presenter are set before BuildChildren, so the children are built under
    // a sub view that already has both.
    if (IPresenter* presenter = GetPresenter())
        sub->SetPresenter(presenter->CreateSubPresenter(GetHandle()));
    sub->BuildChildren(entry, handles);
    sub->release(); // the creation reference
}

// ---- pin values ----

void ModuleView::AddPinLink(int32_t pinId, ModuleView* linked, int32_t linkedPin)
{
    pinLinks_.emplace(pinId, std::make_pair(linked, linkedPin)); // after equal keys: in entry order
}

std::pair<ModuleView*, int32_t> ModuleView::FirstLink(int32_t pinId) const
{
    const auto it = pinLinks_.find(pinId);
    return it == pinLinks_.end() ? std::pair<ModuleView*, int32_t>{nullptr, 0} : it->second;
}

bool ModuleView::HasUnmutedLink(int32_t pinId) const
{
    const auto [first, last] = pinLinks_.equal_range(pinId);
    // False for a pin with no links.
    return std::any_of(first, last, [](const auto& link) { return !link.second.first->IsMuted(); });
}

bool ModuleView::HasEarlyPin(int32_t pinId) const
{
    return std::find(earlyPins_.begin(), earlyPins_.end(), pinId) != earlyPins_.end();
}

void ModuleView::deliverToGui(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    // A GUI object with IMpUserInterface2 is fed through it; the legacy interface is used only
    // when that is absent.
    if (gui_ != nullptr)
    {
        gui_->receivePinValue(pinId, voice, size, data);
        if (gui2B_ != nullptr)
            gui2B_->pinValueChanged(pinId, voice);
    }
    else if (legacyGui_ != nullptr)
    {
        legacyGui_->receivePinValue(pinId, voice, size, data);
        legacyGui_->pinValueChanged(pinId, voice);
    }
}

int32_t ModuleView::sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    if (leaving_)
        return 0;
    ViewBase::EventScope scope(Parent());
    // A send opens a change travel: if none is under way, the delivery budget is refilled, and
    // each linked delivery below spends from it.
    const ChangeTravel travel;
    // A copy: the links do not change while values travel, but a receiver may rebuild the panel.
    std::vector<std::pair<ModuleView*, int32_t>> links;
    const auto [first, last] = pinLinks_.equal_range(pinId);
    for (auto it = first; it != last; ++it)
        links.push_back(it->second);
    for (const auto& [linked, linkedPin] : links)
        linked->ReceiveLinkedPinValue(this, pinId, linkedPin, voice, size, data);
    // Before StartGui the pin is recorded as early.
    if (!started_)
        earlyPins_.push_back(pinId);
    const bool isInput = std::find(guiInputPins_.begin(), guiInputPins_.end(), pinId) != guiInputPins_.end();
    // A GUI input pin also echoes the sent value into this view's own GUI, bounded by the same
    // depth counter as linked deliveries: at depth 10 the echo is skipped.
    if (isInput && deliveryDepth_ < kMaxDeliveryDepth)
    {
        ++deliveryDepth_;
        if (gui_ != nullptr)
        {
            gui_->receivePinValue(pinId, voice, size, data);
            if (gui2B_ != nullptr)
                gui2B_->pinValueChanged(pinId, voice);
        }
        else if (legacyGui_ != nullptr)
            legacyGui_->pinValueChanged(pinId, voice);
        --deliveryDepth_;
    }
    return 0;
}

void ModuleView::ReceiveLinkedPinValue(ModuleView* source, int32_t sourcePin, int32_t targetPin,
                                       int32_t voice, int32_t size, const void* data)
{
    const ChangeTravel travel;
    // The travel is opened before the checks, so a delivery that begins a change gets a fresh
    // budget. The delivery is refused when this view is already 10 deep, has left the tree, or the
    // change has spent its 10000 deliveries.
    if (deliveryDepth_ >= kMaxDeliveryDepth || leaving_ || !ChangeTravel::SpendDelivery())
        return;
    ++deliveryDepth_;
    deliverToGui(targetPin, voice, size, data);
    std::vector<std::pair<ModuleView*, int32_t>> links;
    const auto [first, last] = pinLinks_.equal_range(targetPin);
    for (auto it = first; it != last; ++it)
        if (!(it->second.first == source && it->second.second == sourcePin))
            links.push_back(it->second);
    for (const auto& [linked, linkedPin] : links)
        linked->ReceiveLinkedPinValue(this, targetPin, linkedPin, voice, size, data);
    if (!started_)
        earlyPins_.push_back(targetPin);
    --deliveryDepth_;
}

void ModuleView::StartGui()
{
    if (started_)
        return;
    if (gui_ != nullptr)
        gui_->startGui();
    else if (legacyGui_ != nullptr)
        legacyGui_->startGui();
    started_ = true;
    // shrink_to_fit frees the list's storage; nothing is recorded once the view has started.
    earlyPins_.clear();
    earlyPins_.shrink_to_fit();
}

void ModuleView::DeliverToModuleGui(const ModuleMessage& message)
{
    // Not exclusive: when both interfaces are set, each gets the message.
    if (gui_ != nullptr)
        gui_->handleAudioMessage(message.messageId, message.size, message.bytes);
    if (legacyGui_ != nullptr)
        legacyGui_->handleAudioMessage(message.messageId, message.size, message.bytes);
}

// ---- geometry and pointer ----

MP1_POINT ModuleView::GuiOrigin() const
{
    // Example: layout corner (100, 40) and GUI rectangle corner (4, 2) give origin (104, 42), so
    // parent point (110, 50) is (6, 8) to the GUI.
    return {rect_.left + guiRect_.left, rect_.top + guiRect_.top};
}

MP1_POINT ModuleView::ToGui(MP1_POINT point) const
{
    const MP1_POINT origin = GuiOrigin();
    return {point.x - origin.x, point.y - origin.y};
}

MP1_RECT ModuleView::GuiToParent(const MP1_RECT& rect) const
{
    const MP1_POINT o = GuiOrigin();
    return {rect.left + o.x, rect.top + o.y, rect.right + o.x, rect.bottom + o.y};
}

bool ModuleView::TestHit(MP1_POINT point)
{
    if (!HasVisual() || !rectContains(rect_, point))
        return false;
    // Outside panel mode, or without IMpGraphics2, the whole layout rectangle counts as a hit; in
    // panel mode the GUI object decides.
    if (graphics2_ == nullptr || Parent().ViewMode() != kPanelMode)
        return true;
    return graphics2_->testHit(ToGui(point)) == vexa::MP_OK;
}

int32_t ModuleView::PointerPressed(int32_t flags, MP1_POINT point)
{
    if (ignoreMouse_)
        return -1;
    bool onGui = false;
    const MP1_POINT inView{point.x - rect_.left, point.y - rect_.top};
    // The GUI rectangle is half-open: a press on its right or bottom edge misses the GUI.
    if (graphics_ != nullptr && inView.x >= guiRect_.left && inView.x < guiRect_.right &&
        inView.y >= guiRect_.top && inView.y < guiRect_.bottom)
    {
        const MP1_POINT gui = ToGui(point);
        if ((flags & kPointerLeftButton) != 0)
        {
            for (const PatchPointDescription& patch : GetPatchPoints())
            {
                const float dx = gui.x - static_cast<float>(patch.centerX);
                const float dy = gui.y - static_cast<float>(patch.centerY);
                const float radius = static_cast<float>(patch.radius);
                // Example: a patch point at (10, 10) with radius 5 takes a press at (13, 14),
                // since 9 + 16 = 25 <= 25. The cable then starts at the point's centre, moved into
                // parent coordinates.
                if (dx * dx + dy * dy <= radius * radius)
                {
                    const MP1_POINT origin = GuiOrigin();
                    Parent().BeginCableDrag(*this, patch.pinId,
                                            {static_cast<float>(patch.centerX) + origin.x,
                                             static_cast<float>(patch.centerY) + origin.y},
                                            (flags & kPointerAlt) != 0);
                    return 1;
                }
            }
        }
        if (graphics2_ != nullptr)
        {
            // In panel mode every press inside the GUI rectangle reaches the GUI object; in other
            // modes, only a press its testHit accepts does.
            if (Parent().ViewMode() == kPanelMode || graphics2_->testHit(gui) == vexa::MP_OK)
            {
                onGui = true;
                if (graphics_->pointerPressed(flags, gui) == 1)
                    return 1;
            }
        }
        else
        {
            const int32_t answer = graphics_->pointerPressed(flags, gui);
            // Without IMpGraphics2 the GUI's own answer tells whether the press landed on it: 0 or
            // 1 means yes.
            onGui = answer == 0 || answer == 1;
            if (answer == 1)
                return 1;
        }
    }
    if ((flags & kPointerRightButton) != 0)
    {
        // The menu takes the pointer: the press's release never reaches the GUI object, so a
        // capture it took on the press would hold the next click, wherever it lands.
        if (holdsCapture_)
            releaseCapture();
        OpenContextMenu(point, onGui);
        return 1;
    }
    // Outside panel mode every press is taken (0). In panel mode a press off the GUI is not taken
    // (-1), so whatever lies below can handle it.
    return Parent().ViewMode() != kPanelMode || onGui ? 0 : -1;
}

int32_t ModuleView::PointerMoved(int32_t flags, MP1_POINT point)
{
    return graphics_ ? graphics_->pointerMoved(flags, ToGui(point)) : -1;
}

int32_t ModuleView::PointerReleased(int32_t flags, MP1_POINT point)
{
    return graphics_ ? graphics_->pointerReleased(flags, ToGui(point)) : -1;
}

int32_t ModuleView::AddContextItems(MP1_POINT point, vexa::IMpContextItemSink* sink)
{
    if (gui_ == nullptr)
        return -1;
    if (auto* items = dynamic_cast<VexaGuiHosting::ContextItemsSink2*>(sink))
    {
        vexa::IMpUserInterface2* gui = gui_;
        // Items chosen from the shown menu go straight to this GUI object's contextMenuChosen.
        items->SetCurrentCallback([gui](int32_t itemId, MP1_POINT)
                                  { return gui->contextMenuChosen(itemId); });
    }
    const MP1_POINT gui = ToGui(point);
    return gui_->fillContextMenu(gui.x, gui.y, sink);
}

int32_t ModuleView::OnContextItemChosen(int32_t itemId)
{
    return gui_ ? gui_->contextMenuChosen(itemId) : -1;
}

std::string ModuleView::GetToolTipText(MP1_POINT point)
{
    if (graphics2_ == nullptr)
        return {};
    vexa_sdk::MpString text;
    // Anything but MP_OK, or having no IMpGraphics2, gives the empty string that means no tooltip.
    if (graphics2_->tooltipAt(ToGui(point), &text) != vexa::MP_OK)
        return {};
    return text.str();
}

void ModuleView::OpenContextMenu(MP1_POINT point, bool onGui)
{
    VexaGuiHosting::ContextItemsSink2 sink;
    // The presenter's entries for this module come first, then a separator, then the GUI's own
    // only when the press was on the GUI. The menu opens at the press in GUI coordinates.
    if (IPresenter* presenter = GetPresenter())
        presenter->AddContextItems(&sink, GetHandle(), -1);
    sink.AddSeparator();
    if (onGui)
        AddContextItems(point, &sink);
    sink.ShowAt(static_cast<vexa_gui::IMpGraphicsHost*>(this), ToGui(point));
}

void ModuleView::MoveResize(const MP1_RECT& rect)
{
    const MP1_RECT before = GetPaintRect();
    MP1_RECT placed = rect;
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    // Only a size change consults ComputeDesiredSize, starting from the requested size, which
    // ModuleView's own version leaves unchanged; a pure move keeps the rectangle as given.
    if (width != rect_.right - rect_.left || height != rect_.bottom - rect_.top)
    {
        MP1_SIZE desired{width, height};
        ComputeDesiredSize({width, height}, &desired);
        placed = {rect.left, rect.top, rect.left + desired.width, rect.top + desired.height};
    }
    PlaceInRect(placed);
    const MP1_RECT after = GetPaintRect();
    // The old and new paint rectangles are both repainted: before (0, 0, 50, 50) and after (20,
    // 20, 80, 60) mark (0, 0, 80, 60).
    Parent().MarkChildDirty({std::min(before.left, after.left), std::min(before.top, after.top),
                             std::max(before.right, after.right), std::max(before.bottom, after.bottom)});
    Parent().ReportExtentToParent();
}

std::unique_ptr<IViewChild> ModuleView::CreateAdorner(ViewBase& parent)
{
    return std::make_unique<ResizeAdorner>(parent, *this);
}

} // namespace Tessorin2
