/*
 * Makes a module of a registered type by id and joins it to a running build: a dynamic handle, its
 * master, its plugs, its container, the container's patch-manager container, then its audio
 * buffers.
 */
#include "engine/core/inserted_module.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_creation.h"
#include "engine/core/ug_base.h"

ug_base* CreateInsertedModule(std::u16string_view id, ITsAudioMaster* master, IModuleContainer* container)
{
    ug_base* module = CreateModuleById(id);
    // An unknown id returns here, before any handle is taken or the container is touched.
    if (!module)
        return nullptr;
    master->RegisterDynamicModule(module);
    module->audioMaster = master;
    module->CreatePlugsFromDescription();
    container->AddModule(module);
    module->patchManagerContainer = container->ContainerModule().patchManagerContainer;
    module->AllocateAudioBuffers();
    return module;
}
