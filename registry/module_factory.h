#pragma once
// The module registry: the process-wide table from module id to `Module_Info`.
//
// It is filled in three waves: the built-in types by one explicit call before the registry is used
// (registerBuiltinModules, modules/builtin/builtin_registrations.h: the plug-in makes it when it
// loads, test programs before their first test), the module database on the first
// `LoadModuleDatabase`, and a pack's library on the first creation of one of its types. Nothing is
// removed while the process runs.
//
// Threads: the map changes only while the built-in types are registered (once, before any lookup)
// and inside `LoadModuleDatabase`, which holds the registry mutex for the whole read; every user
// calls `LoadModuleDatabase` before its first lookup. Lookups and creation take no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/module_info.h"

// An object handed to the registry to live as long as it (the process-wide registry lives until the
// process ends or the plug-in library is unloaded: platform/process_wide.h).
class ExitOwnedObject
{
public:
    virtual ~ExitOwnedObject() = default;
};

class ModuleFactory
{
public:
    // Where the module database comes from: the bytes of an embedded resource by name.
    using ResourceFinder = std::optional<std::string_view> (*)(std::string_view name);

    // An empty registry. The process-wide one (`moduleFactory`) reads "database.ts.xml" from the
    // binary's embedded resources; tests hand in their own finder.
    explicit ModuleFactory(ResourceFinder findResource = nullptr);
    ModuleFactory(const ModuleFactory&) = delete;
    ModuleFactory& operator=(const ModuleFactory&) = delete;
    // Deletes every description in id order (pack libraries are freed then), then the objects kept
    // until exit.
    ~ModuleFactory();

    // The description filed under `id` (exact UTF-16 comparison), or null. [any thread, no lock]
    Module_Info* FindModuleInfo(std::u16string_view id) const;
    // The description filed under `id`, or a new empty classic one filed under it.
    Module_Info* FindOrAddModuleInfo(const std::u16string& id);
    // A new SDK object (one reference, the caller's) of the part `subtype` of type `id`, or null.
    // [any thread, no lock]
    vexa::IMpUnknown* CreateSdkObject(int32_t subtype, std::u16string_view id);

    // Files a description under its id. An empty id: the description is deleted and the answer is
    // false. A taken id: the first description stays, the new one is deleted, the answer is true.
    bool RegisterModule(std::unique_ptr<Module_Info> description);
    // Reads a static record into the description of its id (found or added). Answers true.
    bool RegisterStaticModule(const StaticModuleRecord& record);
    // Adds an SDK create routine for `subtype` to the built-in SDK type `id`, filing the type when
    // it is new; the routine and the type's description may come in either order. Answers -1 (and
    // changes nothing) when `id` belongs to a type of another class, else 0.
    int32_t RegisterSdkFactory(int32_t subtype, const char16_t* id, SdkCreateRoutine routine);
    // Files the built-in SDK type of the first "Plugin" of the text with the routine for `subtype`.
    // A taken id keeps its description and the registration has no effect. Answers 0.
    int32_t RegisterSdkModule(int32_t subtype, const char* descriptionXml, SdkCreateRoutine routine);
    // Parses a description text (UTF-8, root "PluginList") and files every "Plugin" of it. A text
    // that does not parse registers nothing.
    void RegisterDescriptionXml(const char* descriptionXml);
    // Files every "Plugin" of a "PluginList" in document order: a built-in SDK type already filed
    // reads the entry (completing it); an id filed under another class is skipped; a new id becomes
    // a pack type when the entry names a pack file ("imbeddedFilename"), else a built-in SDK type.
    void RegisterPluginList(const TiXmlElement& pluginList);
    // Reads the module database "database.ts.xml" once per process life of this registry; the mark
    // is set before the read, so a missing or broken database is not read again. Holds the registry
    // mutex for the whole read: a second caller waits, then returns at once. [any thread]
    void LoadModuleDatabase();

    // Closes every module pack the registry's types loaded (see Module_Info3::UnloadPack): the
    // plug-in library is about to be unloaded, and the registry itself outlives static destruction.
    // [host thread, no part of a pack alive]
    void UnloadPacks();

    // Keeps `object` until the registry is destroyed.
    void KeepUntilExit(std::unique_ptr<ExitOwnedObject> object);

    // Every filed description, in id order.
    const std::map<std::u16string, std::unique_ptr<Module_Info>, std::less<>>& Descriptions() const
    {
        return descriptions_;
    }

private:
    std::map<std::u16string, std::unique_ptr<Module_Info>, std::less<>> descriptions_;
    bool databaseLoaded_ = false;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ExitOwnedObject>> keepUntilExit_;
    ResourceFinder findResource_;
};

// The process-wide registry, empty until the built-in types are registered; kept past static
// destruction, so that instances a host ends from its exit handlers still reach it, and freed when
// the plug-in library is unloaded (platform/process_wide.h). [any thread]
ModuleFactory& moduleFactory();

// Registration entry points, each through `moduleFactory`.
// A classic type described by XML: the first "Plugin" of the text, made by `createModule`.
bool registerLegacyModuleXml(CreateModuleRoutine createModule, const char* descriptionXml);
// `ModuleFactory::RegisterSdkFactory`.
int32_t RegisterPlugin(int32_t subtype, const char16_t* id, SdkCreateRoutine routine);
// `ModuleFactory::RegisterSdkModule`.
int32_t registerPluginAndXml(int32_t subtype, const char* descriptionXml, SdkCreateRoutine routine);
// `ModuleFactory::RegisterDescriptionXml`; answers 0.
int32_t registerDescriptionXml(const char* descriptionXml);
