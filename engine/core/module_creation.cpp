// Engine modules of classic types: made by the type's create routine, their pins described once per
// type by a prototype.

#include "engine/core/ug_base.h"
#include "modules/registry/module_info.h"

ug_base* Module_Info::CreateModule()
{
    if (!createModule_)
        return nullptr;
    ug_base* module = createModule_();
    if (module)
    {
        module->moduleInfo = this;
        module->latency = latency_;
    }
    return module;
}

void Module_Info::DescribePinsFromPrototype(ug_base* prototype)
{
    if (!prototype)
        return;
    PinDescriptionList pins;
    prototype->DescribePins(pins);
    delete prototype;

    for (std::size_t i = 0; i < pins.size(); ++i)
    {
        std::unique_ptr<InterfaceObject>& pin = pins[i];
        const auto pinId = static_cast<std::int32_t>(i);
        if (dspPins_.contains(pinId))
            continue;
        pin->SetPinId(pinId);
        pin->SetValuePointer(nullptr);
        if (pin->IsGuiPin())
            pin->SetFlags(pin->Flags() | PF_PROTOTYPE_GUI);
        if (pin->IsParameterPin())
        {
            if (pin->ParameterId() < 0)
                pin->SetParameterId(0);
            if (pin->ParameterField() == FT_VALUE && (!pin->IsGuiPin() || pin->Direction() == DIR_OUT))
                AddParameterFromPin(*pin);
        }
        dspPins_.emplace(pinId, std::move(pin));
    }
}
