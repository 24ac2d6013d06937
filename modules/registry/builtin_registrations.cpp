#include "modules/registry/builtin_registrations.h"

#include <iterator>
#include <memory>

#include "modules/registry/builtin_descriptions.h"
#include "modules/registry/module_factory.h"

namespace
{
// Registration order of the catalogue. Rows join as their module classes are built.
constexpr BuiltinRegistration kBuiltinRegistrations[] = {
    descriptionRegistration(midiToCv2Description),
    descriptionRegistration(patchPointsDescription),
    descriptionRegistration(voiceMuteDescription),
    descriptionRegistration(latencyAdjustDescription),
    descriptionRegistration(polyToMonoADescription),
    descriptionRegistration(patchAutomatorDescription),
    descriptionRegistration(containerXDescription),
};
} // namespace

std::span<const BuiltinRegistration> builtinRegistrationTable()
{
    return kBuiltinRegistrations;
}

void registerBuiltinModules(ModuleFactory& registry, std::span<const BuiltinRegistration> table)
{
    using Form = BuiltinRegistration::Form;
    for (const BuiltinRegistration& row : table)
    {
        switch (row.form)
        {
        case Form::Classic:
            registry.RegisterModule(std::make_unique<Module_Info>(row.id, row.nameTextId, row.categoryTextId,
                                                                  nullptr, row.createModule, row.typeFlags));
            break;
        case Form::ClassicNamed:
            registry.RegisterModule(std::make_unique<Module_Info>(row.id, row.name, row.category, nullptr,
                                                                  row.createModule, row.typeFlags));
            break;
        case Form::StaticRecord:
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
            row.buildObject();
            break;
        }
    }
}
