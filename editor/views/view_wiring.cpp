// The wiring of GUI pins: document links, "Pins" values, description defaults, parameter and
// host-control bindings through the patch automator, and zero values for links nothing feeds.
#include "editor/layout/layout_document.h"
#include "editor/views/gui_patch_automator.h"
#include "editor/views/module_view.h"
#include "editor/views/view_base.h"
#include "engine/util/conversions.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"
#include "plugin/controller/controller_parameter.h"
#include "registry/module_factory.h"
#include "registry/module_info.h"

#include <map>
#include <set>
#include <vector>

namespace Tessorin2
{

namespace
{

using GuiPinMap = std::map<int32_t, const InterfaceObject*>;

// The GUI pins of a module type by pin id. A classic type has no GUI section: its GUI pins (the
// "patchValue" output of a panel control, bound to the control's parameter) are the pins of its own
// pin list that its prototype described as GUI pins, filed among its DSP pins.
GuiPinMap guiPinsOf(const Module_Info& type)
{
    GuiPinMap pins;
    for (const auto& [id, pin] : type.GuiPins())
        pins.emplace(id, pin.get());
    if (pins.empty())
    {
        for (const auto& [id, pin] : type.DspPins())
            if ((pin->Flags() & PF_PROTOTYPE_GUI) != 0)
                pins.emplace(id, pin.get());
    }
    return pins;
}

// An enum pin's value travels as a 32-bit integer.
int32_t conversionDatatype(int32_t datatype)
{
    return datatype == vexa::MP_DT_ENUM ? vexa::MP_DT_INT : datatype;
}

void deliverFromNoSource(ModuleView& view, int32_t pinId, const RawBytes& raw)
{
    view.ReceiveLinkedPinValue(nullptr, 0, pinId, 0, static_cast<int32_t>(raw.size()), raw.data());
}

// Registers a parameter or host-connect pin with the automator of the view's own parent view and
// links the two.
void bindToAutomator(ModuleView& view, const InterfaceObject& pin, int32_t containerHandle,
                     HandleMap& handles)
{
    ModuleView* automatorView = view.Parent().GetPatchAutomator(handles);
    GuiPatchAutomator3* automator = automatorView ? automatorView->Automator() : nullptr;
    if (automator == nullptr)
        return;
    int32_t module = view.GetHandle();
    int32_t parameterId = pin.ParameterId();
    if (!pin.IsParameterPin())
    {
        const int32_t control = pin.HostControlId();
        module = isVoiceHostControl(control) ? containerHandle : -1;
        parameterId = ~control;
    }
    const int32_t index = automator->RegisterParameterPin(module, parameterId, pin.ParameterField());
    if (index == -1)
        return;
    automatorView->AddPinLink(index, &view, pin.PinId());
    view.AddPinLink(pin.PinId(), automatorView, index);
}

// Hands every "Pins" value to the view; answers the pin ids that got one.
std::set<int32_t> deliverDocumentValues(const Json::Value& entry, const GuiPinMap& guiPins, ModuleView& view)
{
    std::set<int32_t> valued;
    int32_t running = 0;
    for (const Json::Value& pin : layoutArray(entry, "Pins"))
    {
        if (layoutHas(pin, "Idx"))
            continue;
        const int32_t id = layoutHas(pin, "Id") ? layoutInt(pin, "Id") : running;
        if (layoutHas(pin, "default"))
        {
            const auto described = guiPins.find(id);
            if (described != guiPins.end())
            {
                deliverFromNoSource(view, id,
                                    rawFromText(conversionDatatype(described->second->Datatype()),
                                                layoutText(pin, "default")));
                valued.insert(id);
            }
        }
        running = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u); // wraps instead of overflowing
    }
    return valued;
}

} // namespace

void ViewBase::WireConnections(const Json::Value& node, HandleMap& handles)
{
    IPresenter* presenter = GetPresenter();
    if (presenter == nullptr)
        return;
    const int32_t containerHandle = layoutInt(node, "handle");

    std::vector<std::pair<ModuleView*, int32_t>> fed;
    for (const Json::Value& connection : layoutArray(node, "connections"))
    {
        ModuleView* from = presenter->FindViewByHandle(layoutInt(connection, "fMod"));
        ModuleView* to = presenter->FindViewByHandle(layoutInt(connection, "tMod"));
        if (from == nullptr || to == nullptr)
            continue;
        const int32_t fromPin = layoutInt(connection, "fPin");
        const int32_t toPin = layoutInt(connection, "tPin");
        from->AddPinLink(fromPin, to, toPin);
        to->AddPinLink(toPin, from, fromPin);
        fed.emplace_back(to, toPin);
    }

    for (const Json::Value& entry : layoutArray(node, "modules"))
    {
        std::string type = layoutText(entry, "type");
        if (type == "Container")
        {
            WireConnections(entry, handles);
            type = "ContainerX";
        }
        const Module_Info* info = moduleFactory().FindModuleInfo(decodeUtf8(type));
        ModuleView* view = presenter->FindViewByHandle(layoutInt(entry, "handle"));
        if (info == nullptr || view == nullptr)
            continue;

        const GuiPinMap guiPins = guiPinsOf(*info);
        const std::set<int32_t> valued = deliverDocumentValues(entry, guiPins, *view);
        for (const auto& [pinId, pin] : guiPins)
        {
            if (pin->Direction() == vexa::MP_IN)
            {
                view->AddGuiInputPin(pinId);
                if (!view->HasUnmutedLink(pinId) && valued.count(pinId) == 0)
                    deliverFromNoSource(
                        *view, pinId,
                        rawFromWideText(conversionDatatype(pin->Datatype()), pin->DefaultText()));
            }
            if (pin->IsParameterPin() || pin->IsHostConnect())
                bindToAutomator(*view, *pin, containerHandle, handles);
        }
        if (layoutHas(entry, "PinCount"))
            view->SetPinCount(layoutInt(entry, "PinCount"));
    }

    // A link whose source pin got no value yet gives its destination a zero value of the
    // destination pin's own datatype, found by pin id.
    for (const auto& [to, toPin] : fed)
    {
        const auto [from, fromPin] = to->FirstLink(toPin);
        if (from == nullptr || from->HasEarlyPin(fromPin))
            continue;
        const Module_Info* info = to->GuiDescription();
        if (info == nullptr)
            continue;
        const GuiPinMap guiPins = guiPinsOf(*info);
        const auto described = guiPins.find(toPin);
        if (described == guiPins.end())
            continue;
        const std::vector<uint8_t> zeros(static_cast<size_t>(dataTypeSize(described->second->Datatype())), 0);
        to->ReceiveLinkedPinValue(from, fromPin, toPin, 0, static_cast<int32_t>(zeros.size()), zeros.data());
    }
}

} // namespace Tessorin2
