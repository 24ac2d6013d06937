// Binding a module's host-connect and parameter pins to its container's patch parameters.
#include "engine/core/ug_base.h"

#include "engine/util/pin_description.h"
#include "registry/module_info.h"

namespace
{
// Binds one plug by the pin's kind. Host-connect pins bind by host control id, and parameter pins
// by this module's handle and the parameter id. Outputs are watched, and inputs are routed or set.
// A pin of neither kind, or a watcher or setter of another type, leaves the plug unbound.
void bindPin(ug_base& module, IModuleContainer& container, const InterfaceObject& pin, UPlug* plug)
{
    if (!plug)
        return;
    if (pin.IsHostConnect())
    {
        if (plug->direction == DIR_OUT)
        {
            if (auto* watcher = dynamic_cast<IPatchParameterWatcher*>(container.PatchParameterWatcher()))
                watcher->WatchPlug(pin.HostControlId(), *plug);
        }
        else
        {
            container.RouteHostControlPlug(pin.HostControlId(), plug);
        }
    }
    else if (pin.IsParameterPin())
    {
        if (plug->direction == DIR_OUT)
        {
            if (auto* watcher = dynamic_cast<IPatchParameterWatcher*>(container.PatchParameterWatcher()))
                watcher->WatchModuleParameter(module.handle, pin.ParameterId(), *plug);
        }
        else if (auto* setter = dynamic_cast<IPatchParameterSetter*>(container.PatchParameterSetter()))
        {
            setter->ConnectModuleParameter(module.handle, pin.ParameterId(), *plug);
        }
    }
}

// Pins that have a plug, in plug order, are those the plugs were made from.
bool hasPlug(const InterfaceObject& pin)
{
    // GUI pins other than GUI parameter pins, pins without an automatic plug, and auto-duplicate
    // pins are skipped, so plugIndex advances only for pins that made plugs.
    return !(pin.IsGuiPin() && !pin.IsGuiParameterPin()) && !pin.NoAutomaticPlug() && !pin.IsAutoDuplicate();
}
} // namespace

void ug_base::BindParameterPlugs()
{
    IModuleContainer* container = Container();
    if (!container)
        return;
    int32_t plugIndex = 0;
    // A module that describes its own pins is bound from that list in place of its module info's
    // DSP pins.
    if (DescribesOwnPins())
    {
        PinDescriptionList pins;
        DescribePins(pins);
        for (const auto& pin : pins)
        {
            if (hasPlug(*pin))
                bindPin(*this, *container, *pin, PlugAt(plugIndex++));
        }
        return;
    }
    for (const auto& [pinId, pin] : moduleInfo->DspPins())
    {
        if (hasPlug(*pin))
            bindPin(*this, *container, *pin, PlugAt(plugIndex++));
    }
}
