#include "engine/core/inserted_module.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/voices/ug_container.h"
#include "modules/registry/module_factory.h"

ug_base* CreateInsertedModule(std::u16string_view id, ITsAudioMaster* master, ug_container* container)
{
    Module_Info* info = moduleFactory().FindModuleInfo(id);
    ug_base* module = info ? info->CreateModule() : nullptr;
    if (!module)
        return nullptr;
    master->RegisterDynamicModule(module);
    module->audioMaster = master;
    module->CreatePlugsFromDescription();
    container->AddModule(module);
    module->patchManagerContainer = container->patchManagerContainer;
    module->AllocateAudioBuffers();
    return module;
}
