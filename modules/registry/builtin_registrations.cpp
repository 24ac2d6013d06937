/*
 * Holds the built-in module catalogue as a constant table of registration rows and the routine
 * that hands each row of a table to a module registry in table order. Each row names its form, and
 * the form picks the one registry call that receives that row's fields. Classic rows carry a
 * create routine built from `makeModule`. The container type comes in as a static record with its
 * own pin rows rather than as a description.
 */
#include "modules/registry/builtin_registrations.h"

#include <memory>
#include <new>

#include "engine/ug_container.h"
#include "engine/ug_default_setter.h"
#include "modules/registry/builtin_descriptions.h"
#include "modules/registry/builtin_static_pins.h"
#include "modules/registry/module_factory.h"

namespace
{
// The create routine of a classic type: a new module, or null when allocation fails.
template <class Module> ug_base* makeModule()
{
    return new (std::nothrow) Module;
}

// The record's pin count must not exceed the rows in `containerPins`, since `ReadStaticRecord`
// reads `pins[0]` to `pins[pinCount - 1]`; the flag 0x100 is added again by `ReadStaticRecord`
// anyway.
constexpr StaticModuleRecord kContainerRecord{"Container", 403,           0, &makeModule<ug_container>,
                                              0x100,       containerPins, 4};

// Registration order of the catalogue. Rows join as their module classes are built.
constexpr BuiltinRegistration kBuiltinRegistrations[] = {
    descriptionRegistration(midiToCv2Description),
    descriptionRegistration(patchPointsDescription),
    descriptionRegistration(voiceMuteDescription),
    staticRecordRegistration(kContainerRecord),
    classicRegistration(u"TS Default Setter", 151, 32829, &makeModule<ug_default_setter>, 0x100),
    descriptionRegistration(latencyAdjustDescription),
    descriptionRegistration(polyToMonoADescription),
    descriptionRegistration(patchAutomatorDescription),
    descriptionRegistration(containerXDescription),
};
} // namespace

std::span<const BuiltinRegistration> builtinRegistrationTable()
{
    // The array has static storage, so the returned span stays valid for the life of the program.
    return kBuiltinRegistrations;
}

void registerBuiltinModules(ModuleFactory& registry, std::span<const BuiltinRegistration> table)
{
    using Form = BuiltinRegistration::Form;
    // Rows go to the registry one at a time in table order, so when two rows share an id, the
    // registry's handling of duplicates decides which one takes effect.
    for (const BuiltinRegistration& row : table)
    {
        // There is no default branch, so a form value that no case names registers nothing.
        switch (row.form)
        {
        case Form::Classic:
            // Classic rows pass text ids for name and category, while ClassicNamed rows pass name
            // and category strings.
            registry.RegisterModule(std::make_unique<Module_Info>(row.id, row.nameTextId, row.categoryTextId,
                                                                  nullptr, row.createModule, row.typeFlags));
            break;
        case Form::ClassicNamed:
            registry.RegisterModule(std::make_unique<Module_Info>(row.id, row.name, row.category, nullptr,
                                                                  row.createModule, row.typeFlags));
            break;
        case Form::StaticRecord:
            // `row.record` is dereferenced unchecked, so a StaticRecord row must carry a record.
            registry.RegisterStaticModule(*row.record);
            break;
        case Form::LegacyDescription:
            registry.RegisterModule(std::make_unique<Module_Info>(row.createModule, row.description));
            break;
        case Form::Description:
            registry.RegisterDescriptionXml(row.description);
            break;
        case Form::Routine:
            registry.RegisterSdkFactory(row.subtype, row.id, row.createSdkObject);
            break;
        case Form::DescriptionAndRoutine:
            registry.RegisterSdkModule(row.subtype, row.description, row.createSdkObject);
            break;
        case Form::ProcessObject:
            // This form registers nothing itself; whatever `buildObject` does is its only effect.
            row.buildObject();
            break;
        }
    }
}
