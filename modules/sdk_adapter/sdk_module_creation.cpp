// Engine modules of the module SDK types: those compiled into the runtime and those of module packs.

#include "modules/sdk_adapter/sdk_module_creation.h"

#include "engine/core/module_creation.h"
#include "modules/sdk_adapter/ug_plugin3.h"
#include "registry/module_info.h"
#include "registry/registry_diagnostics.h"
#include "registry/sdk_queries.h"

namespace
{
ug_base* createBuiltinSdkModule(Module_Info3_internal& type)
{
    vexa::IMpUnknown* object = type.CreateSdkObject(vexa::MP_SUBTYPE_DSP);
    if (!object)
        return nullptr;
    void* found = nullptr;
    if (object->queryInterface(vexa::IID_IMpPlugin2, &found) != vexa::MP_OK || !found)
    {
        object->release();
        return nullptr;
    }
    auto* part = static_cast<vexa::IMpPlugin2*>(found);
    auto* adapter = new ug_plugin3<vexa::IMpPlugin2>();
    adapter->StampType(type);
    adapter->AttachSdkObject(part);
    part->attachHost(adapter->AsVexaHost());
    part->release();
    object->release();
    return adapter;
}

// The DSP part of a type from its loaded pack, or null when the pack does not make it.
ug_base* makePackModule(Module_Info3& type)
{
    vexa::IMpUnknown* given = type.CallPackExport();
    if (!given)
        return nullptr;

    ug_base* module = nullptr;
    if (auto* factory = sdkQuery<vexa::IMpFactory2>(given, vexa::IID_IMpFactory2))
    {
        void* object = nullptr;
        if (factory->createModule(type.Id().c_str(), vexa::MP_SUBTYPE_DSP, &object) == vexa::MP_OK && object)
        {
            auto* created = static_cast<vexa::IMpUnknown*>(object);
            if (auto* part = sdkQuery<vexa::IMpPlugin2>(created, vexa::IID_IMpPlugin2))
            {
                auto* adapter = new ug_plugin3<vexa::IMpPlugin2>();
                adapter->AttachSdkObject(part);
                part->attachHost(adapter->AsVexaHost());
                adapter->StampType(type);
                part->release();
                module = adapter;
            }
            created->release();
        }
        else
        {
            releaseIfGiven(object);
        }
        factory->release();
    }
    else if (auto* oldFactory = sdkQuery<vexa::IMpFactory>(given, vexa::IID_IMpFactory))
    {
        // The older factory gives the host at creation.
        auto* adapter = new ug_plugin3<vexa::IMpPlugin>();
        void* object = nullptr;
        if (oldFactory->createModuleWithHost(type.Id().c_str(), vexa::MP_SUBTYPE_DSP, adapter->AsMpHost(),
                                             &object) == vexa::MP_OK &&
            object)
        {
            auto* created = static_cast<vexa::IMpUnknown*>(object);
            if (auto* part = sdkQuery<vexa::IMpPlugin>(created, vexa::IID_IMpPlugin))
            {
                adapter->AttachSdkObject(part);
                adapter->StampType(type);
                part->release();
                module = adapter;
            }
            created->release();
        }
        else
        {
            registryDiagnostic(
                [&]
                {
                    return u"Fail to instansiate module audio class (" + type.Id() +
                           u"). check RegisterPlugin() matches XML file module id";
                });
            releaseIfGiven(object);
        }
        if (!module)
            delete adapter;
        oldFactory->release();
    }
    given->release();
    return module;
}

// A pack that loads yet does not make a type the patch needs (another version of the pack under its
// name, a copy whose initialisers never ran) leaves the type out as a missing pack does: named.
ug_base* createPackModule(Module_Info3& type)
{
    type.LoadPack();
    if (!type.IsLoaded() || !type.HasDspPart())
        return nullptr;
    ug_base* module = makePackModule(type);
    if (!module)
        type.NoteNotMade();
    return module;
}
} // namespace

ug_base* CreateSdkModule(Module_Info& type)
{
    if (auto* pack = dynamic_cast<Module_Info3*>(&type))
        return createPackModule(*pack);
    if (auto* builtin = dynamic_cast<Module_Info3_internal*>(&type))
        return createBuiltinSdkModule(*builtin);
    return nullptr;
}

void InstallSdkModuleAdapter()
{
    InstallSdkModuleMaker(&CreateSdkModule);
}
