// Engine modules of registered types: classic types made by their create routine, their pins
// described once per type by a prototype; module-SDK types made by the installed maker.

#include "engine/core/module_creation.h"

#include <atomic>

#include "engine/core/ug_base.h"
#include "registry/module_factory.h"
#include "registry/module_info.h"

namespace
{
std::atomic<SdkModuleMaker> g_sdkModuleMaker{nullptr};
} // namespace

void InstallSdkModuleMaker(SdkModuleMaker maker)
{
    g_sdkModuleMaker.store(maker, std::memory_order_release);
}

ug_base* CreateModule(Module_Info& type)
{
    if (dynamic_cast<Module_Info3_base*>(&type))
    {
        const SdkModuleMaker maker = g_sdkModuleMaker.load(std::memory_order_acquire);
        return maker ? maker(type) : nullptr;
    }
    const CreateModuleRoutine create = type.CreateRoutine();
    if (!create)
        return nullptr;
    ug_base* module = create();
    if (module)
    {
        module->moduleInfo = &type;
        module->latency = type.Latency();
    }
    return module;
}

ug_base* CreateModuleById(std::u16string_view id)
{
    Module_Info* type = moduleFactory().FindModuleInfo(id);
    return type ? CreateModule(*type) : nullptr;
}

std::unique_ptr<Module_Info> WithPrototypePins(std::unique_ptr<Module_Info> type)
{
    const CreateModuleRoutine create = type->CreateRoutine();
    const std::unique_ptr<ug_base> prototype(create ? create() : nullptr);
    if (!prototype)
        return type;
    PinDescriptionList pins;
    prototype->DescribePins(pins);
    type->FilePrototypePins(pins);
    return type;
}
