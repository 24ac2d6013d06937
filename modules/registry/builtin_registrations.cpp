#include "modules/registry/builtin_registrations.h"

#include <memory>
#include <new>

#include "engine/master/engine_module_types.h"
#include "engine/util/datatypes.h"
#include "engine/voice_module_types.h"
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

constexpr StaticModuleRecord kContainerRecord{"Container", 403,           0, &makeModule<ug_container>,
                                              0x100,       containerPins, 4};

// Registration order of the catalogue. Rows join as their module classes are built.
constexpr BuiltinRegistration kBuiltinRegistrations[] = {
    descriptionRegistration(midiToCv2Description),
    descriptionRegistration(patchPointsDescription),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Voice Mute", &CreateVoiceMute),
    descriptionRegistration(voiceMuteDescription),
    classicRegistration(u"Float Adder2", 155, 32829, &CreateFloatAdder2, 0x8),
    classicRegistration(u"Voice Combiner", 0, 0, &CreateVoiceCombiner, 0x100),
    legacyDescriptionRegistration(&CreatePolyToMono, polyToMonoDescription),
    staticRecordRegistration(kContainerRecord),
    namedRegistration(u"Feedback Delay", u"Feedback - Volts", u"Special/Feedback", &CreateFeedbackDelayVolts, 0x20100),
    namedRegistration(u"Feedback Delay - MIDI", u"Feedback - MIDI", u"Special/Feedback", &CreateFeedbackDelay<DT_MIDI>,
                      0x20100),
    namedRegistration(u"TS Feedback Delay - Float", u"Feedback - Float", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_FLOAT>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Int", u"Feedback - Int", u"Special/Feedback", &CreateFeedbackDelay<DT_INT>,
                      0x20100),
    namedRegistration(u"TS Feedback Delay - Text", u"Feedback - Text", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_TEXT>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Double", u"Feedback - Double", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_DOUBLE>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Bool", u"Feedback - Bool", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_BOOL>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Int64", u"Feedback - Int64", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_INT64>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Blob", u"Feedback - Blob", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_BLOB>, 0x20100),
    classicRegistration(u"IO Mod", 0, 0, &CreateIoMod, 0x104),
    classicRegistration(u"TS Default Setter", 151, 32829, &makeModule<ug_default_setter>, 0x100),
    descriptionRegistration(latencyAdjustDescription),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS LatencyAdjust", &CreateLatencyAdjust),
    staticRecordRegistration(kLatencyAdjustEventBased2Record),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS DAW Sample Rate", &CreateDawSampleRate),
    classicRegistration(u"VoiceMonitor", 0, 0, &CreateVoiceMonitor, 0x8),
    classicRegistration(u"VoiceSplitter", 0, 0, &CreateVoiceSplitter, 0x100),
    descriptionRegistration(polyToMonoADescription),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Poly to MonoA", &CreatePolyToMonoA),
    descriptionRegistration(patchAutomatorDescription),
    classicRegistration(u"VST Input", 494, 32829, &CreateVstInput, 0x8),
    classicRegistration(u"VST Output", 495, 32829, &CreateVstOutput, 0x8),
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
