/*
 * Implements the registry's lookup, filing and creation, and the free registration functions that
 * forward to the process-wide instance. Descriptions live in an id-ordered map that owns each
 * Module_Info through a unique_ptr. The filing paths differ on a taken id: RegisterModule logs and
 * keeps the first, RegisterSdkFactory adds a routine to an existing SDK type, and
 * RegisterSdkModule discards the newcomer. Lookups and creation read the map without the mutex.
 */
#include "registry/module_factory.h"

#include "engine/util/utf8.h"
#include "platform/process_wide.h"
#include "platform/resources.h"
#include "registry/registry_diagnostics.h"

// SSE2 is part of the x86-64 baseline, so every processor this build runs on has it.
#if !defined(__SSE2__)
#error "the runtime needs SSE2"
#endif

// A null finder falls back to platform::findResource, so the default-constructed registry reads
// from the binary's embedded resources.
ModuleFactory::ModuleFactory(ResourceFinder findResource)
    : findResource_(findResource ? findResource : &platform::findResource)
{
}

ModuleFactory::~ModuleFactory()
{
    // Descriptions are reset one by one in id order and only then are the kept objects cleared, so
    // every kept object outlives every description.
    for (auto& entry : descriptions_)
        entry.second.reset();
    descriptions_.clear();
    keepUntilExit_.clear();
}

void ModuleFactory::UnloadPacks()
{
    const std::lock_guard lock(mutex_);
    for (auto& entry : descriptions_)
    {
        // Only pack-backed types are Module_Info3; the dynamic_cast skips every other description.
        if (auto* packType = dynamic_cast<Module_Info3*>(entry.second.get()))
            packType->UnloadPack();
    }
}

Module_Info* ModuleFactory::FindModuleInfo(std::u16string_view id) const
{
    // The std::less<> comparator lets a string_view be looked up without building a u16string key.
    const auto found = descriptions_.find(id);
    return found == descriptions_.end() ? nullptr : found->second.get();
}

Module_Info* ModuleFactory::FindOrAddModuleInfo(const std::u16string& id)
{
    // operator[] files a null slot for a new id, which is then filled. An existing entry is
    // returned whatever its class.
    auto& description = descriptions_[id];
    if (!description)
        description = std::make_unique<Module_Info>(id);
    return description.get();
}

vexa::IMpUnknown* ModuleFactory::CreateSdkObject(int32_t subtype, std::u16string_view id)
{
    Module_Info* description = FindModuleInfo(id);
    return description ? description->CreateSdkObject(subtype) : nullptr;
}

bool ModuleFactory::RegisterModule(std::unique_ptr<Module_Info> description)
{
    // On refusal the description is destroyed with the parameter when the function returns.
    if (description->Id().empty())
        return false;
    // The slot is reserved empty first. On a collision the new description is only reported and
    // then destroyed at scope end, while the answer is still true.
    const auto [entry, filed] = descriptions_.try_emplace(description->Id(), nullptr);
    if (!filed)
    {
        registryDiagnostic([&] { return u"RegisterModule Error. Module found twice. " + description->Id(); });
        return true;
    }
    entry->second = std::move(description);
    return true;
}

bool ModuleFactory::RegisterStaticModule(const StaticModuleRecord& record)
{
    FindOrAddModuleInfo(widenAnsiChars(record.id))->ReadStaticRecord(record);
    return true;
}

int32_t ModuleFactory::RegisterSdkFactory(int32_t subtype, const char16_t* id, SdkCreateRoutine routine)
{
    auto& description = descriptions_[id];
    if (!description)
        description = std::make_unique<Module_Info3_internal>(id);
    // An id already filed under another class fails the cast and answers -1 with nothing changed.
    auto* internal = dynamic_cast<Module_Info3_internal*>(description.get());
    if (!internal)
        return -1;
    internal->AddCreateRoutine(subtype, routine);
    return 0;
}

int32_t ModuleFactory::RegisterSdkModule(int32_t subtype, const char* descriptionXml,
                                         SdkCreateRoutine routine)
{
    auto description = std::make_unique<Module_Info3_internal>(descriptionXml);
    // The text is parsed before the check; an empty or taken id drops the new description and
    // still answers 0.
    if (description->Id().empty() || FindModuleInfo(description->Id()))
        return 0;
    description->AddCreateRoutine(subtype, routine);
    // The key is copied before the move, so it is taken from the description before ownership
    // leaves `description`.
    const std::u16string id = description->Id();
    descriptions_.emplace(id, std::move(description));
    return 0;
}

void ModuleFactory::KeepUntilExit(std::unique_ptr<ExitOwnedObject> object)
{
    keepUntilExit_.push_back(std::move(object));
}

ModuleFactory& moduleFactory()
{
    // The function-local static is initialised once, even under concurrent first calls. The heap
    // object is handed to keepProcessWide and is not destroyed with the statics.
    static ModuleFactory& registry = platform::keepProcessWide(new ModuleFactory);
    return registry;
}

bool registerLegacyModuleXml(CreateModuleRoutine createModule, const char* descriptionXml)
{
    return moduleFactory().RegisterModule(std::make_unique<Module_Info>(createModule, descriptionXml));
}

int32_t RegisterPlugin(int32_t subtype, const char16_t* id, SdkCreateRoutine routine)
{
    return moduleFactory().RegisterSdkFactory(subtype, id, routine);
}

int32_t registerPluginAndXml(int32_t subtype, const char* descriptionXml, SdkCreateRoutine routine)
{
    return moduleFactory().RegisterSdkModule(subtype, descriptionXml, routine);
}

int32_t registerDescriptionXml(const char* descriptionXml)
{
    // Whether the text parsed is not reported; the answer is always 0.
    moduleFactory().RegisterDescriptionXml(descriptionXml);
    return 0;
}
