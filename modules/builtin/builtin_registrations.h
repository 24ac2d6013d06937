#pragma once
// The built-in registration table: every module type compiled into the runtime (the engine's own
// and this library's), with the form it registers in, and the process-wide objects built at the same
// moment. `registerBuiltinModules()` walks the table once, in order, into the process-wide registry;
// the plug-in calls it when its library loads and test programs before their first test
// (ts_builtin_registered), always before the module database is read. Because the walk is one
// explicit call, no registration can be dropped by the linker or run before the registry exists.
//
// A module class joins the table by adding its rows to `builtinRegistrationTable`
// (builtin_registrations.cpp) in the order of the catalogue, and its ids to the catalogue of
// builtin_registrations_test.cpp.

#include <cstdint>
#include <span>

#include "registry/module_info.h"

class ModuleFactory;

struct BuiltinRegistration
{
    enum class Form : uint8_t
    {
        Classic,               // Module_Info (id, name text id, category text id, ...) + RegisterModule
        ClassicNamed,          // Module_Info (id, name, category, ...) + RegisterModule
        StaticRecord,          // RegisterStaticModule
        LegacyDescription,     // registerLegacyModuleXml: classic type described by XML
        Description,           // registerDescriptionXml: SDK types described by a text
        Routine,               // RegisterPlugin: the SDK create routine of one subtype
        DescriptionAndRoutine, // registerPluginAndXml
        ProcessObject,         // builds a process-wide object
        ClassicGuiPart,        // Module_Info::AddSdkGuiPart: an SDK GUI part of a classic type
    };

    Form form;
    const char16_t* id = nullptr;
    const char16_t* name = nullptr;
    const char16_t* category = nullptr;
    int32_t nameTextId = 0;
    int32_t categoryTextId = 0;
    CreateModuleRoutine createModule = nullptr;
    int32_t typeFlags = 0;
    const StaticModuleRecord* record = nullptr;
    const char* description = nullptr;
    int32_t subtype = 0;
    SdkCreateRoutine createSdkObject = nullptr;
    void (*buildObject)() = nullptr;
};

// Row makers, one per form.
constexpr BuiltinRegistration classicRegistration(const char16_t* id, int32_t nameTextId,
                                                  int32_t categoryTextId, CreateModuleRoutine create,
                                                  int32_t typeFlags)
{
    BuiltinRegistration row{BuiltinRegistration::Form::Classic};
    row.id = id;
    row.nameTextId = nameTextId;
    row.categoryTextId = categoryTextId;
    row.createModule = create;
    row.typeFlags = typeFlags;
    return row;
}

constexpr BuiltinRegistration namedRegistration(const char16_t* id, const char16_t* name,
                                                const char16_t* category, CreateModuleRoutine create,
                                                int32_t typeFlags)
{
    BuiltinRegistration row{BuiltinRegistration::Form::ClassicNamed};
    row.id = id;
    row.name = name;
    row.category = category;
    row.createModule = create;
    row.typeFlags = typeFlags;
    return row;
}

constexpr BuiltinRegistration staticRecordRegistration(const StaticModuleRecord& record)
{
    BuiltinRegistration row{BuiltinRegistration::Form::StaticRecord};
    row.record = &record;
    return row;
}

constexpr BuiltinRegistration legacyDescriptionRegistration(CreateModuleRoutine create,
                                                            const char* description)
{
    BuiltinRegistration row{BuiltinRegistration::Form::LegacyDescription};
    row.createModule = create;
    row.description = description;
    return row;
}

constexpr BuiltinRegistration descriptionRegistration(const char* description)
{
    BuiltinRegistration row{BuiltinRegistration::Form::Description};
    row.description = description;
    return row;
}

constexpr BuiltinRegistration routineRegistration(int32_t subtype, const char16_t* id,
                                                  SdkCreateRoutine create)
{
    BuiltinRegistration row{BuiltinRegistration::Form::Routine};
    row.subtype = subtype;
    row.id = id;
    row.createSdkObject = create;
    return row;
}

constexpr BuiltinRegistration descriptionAndRoutineRegistration(int32_t subtype, const char* description,
                                                                SdkCreateRoutine create)
{
    BuiltinRegistration row{BuiltinRegistration::Form::DescriptionAndRoutine};
    row.subtype = subtype;
    row.description = description;
    row.createSdkObject = create;
    return row;
}

// After the classic type's own row.
constexpr BuiltinRegistration classicGuiRegistration(const char16_t* id, const char* description,
                                                     SdkCreateRoutine create)
{
    BuiltinRegistration row{BuiltinRegistration::Form::ClassicGuiPart};
    row.id = id;
    row.description = description;
    row.subtype = vexa::MP_SUBTYPE_GUI;
    row.createSdkObject = create;
    return row;
}

constexpr BuiltinRegistration processObjectRegistration(void (*build)())
{
    BuiltinRegistration row{BuiltinRegistration::Form::ProcessObject};
    row.buildObject = build;
    return row;
}

// The runtime's table, in registration order.
std::span<const BuiltinRegistration> builtinRegistrationTable();

// Performs every row of `table` on `registry`, in order; classic types take their pins from a
// prototype (WithPrototypePins).
void registerBuiltinModules(ModuleFactory& registry, std::span<const BuiltinRegistration> table);

// Registers the runtime's table in the process-wide registry and hands the engine the SDK module
// adapter (InstallSdkModuleAdapter). Only the first call acts. [any thread, before the registry is
// first used]
void registerBuiltinModules();
