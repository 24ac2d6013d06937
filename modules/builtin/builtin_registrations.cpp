/*
 * Builds the runtime's registration table and walks it into a module registry. Classic module
 * classes get their create routine from the makeModule template, a few carry a static record of
 * their DSP pins, and SDK classes get small routines that allocate the object and hand it back as
 * an IMpUnknown pointer. The table is a constexpr array of rows made by the row makers, and
 * builtinRegistrationTable exposes it as a span. The two-argument registerBuiltinModules performs
 * each row against a given registry in table order. The no-argument form installs the SDK module
 * adapter and then does the same walk once for the process-wide registry.
 */
#include "modules/builtin/builtin_registrations.h"

#include <memory>
#include <mutex>
#include <new>

#include "engine/automation/ug_midi_automator.h"
#include "engine/automation/ug_midi_to_cv_redirect.h"
#include "engine/automation/ug_patch_automator.h"
#include "engine/automation/ug_patch_automator_out.h"
#include "engine/automation/ug_patch_param_setter.h"
#include "engine/automation/ug_patch_param_watcher.h"
#include "engine/core/module_creation.h"
#include "engine/master/engine_module_types.h"
#include "engine/util/datatypes.h"
#include "engine/voices/ug_container.h"
#include "engine/voices/ug_default_setter.h"
#include "engine/voices/voice_module_types.h"
#include "modules/builtin/arithmetic/arithmetic.h"
#include "modules/builtin/arithmetic/clipper_comparator.h"
#include "modules/builtin/arithmetic/converters.h"
#include "modules/builtin/arithmetic/fixed_values.h"
#include "modules/builtin/arithmetic/list_modules.h"
#include "modules/builtin/arithmetic/small_signal.h"
#include "modules/builtin/builtin_descriptions.h"
#include "modules/builtin/builtin_static_pins.h"
#include "modules/builtin/controls/control_modules.h"
#include "modules/builtin/controls/cpu_meter_gui.h"
#include "modules/builtin/controls/list_entry_gui.h"
#include "modules/builtin/controls/meters.h"
#include "modules/builtin/controls/panel_group_gui.h"
#include "modules/builtin/controls/patch_point.h"
#include "modules/builtin/controls/patch_point_gui.h"
#include "modules/builtin/controls/slider_gui.h"
#include "modules/builtin/delays/delays.h"
#include "modules/builtin/envelopes/envelopes.h"
#include "modules/builtin/files/os_command.h"
#include "modules/builtin/files/wave_player.h"
#include "modules/builtin/filters/filters.h"
#include "modules/builtin/logic/counters.h"
#include "modules/builtin/logic/logic_modules.h"
#include "modules/builtin/logic/step_sequencers.h"
#include "modules/builtin/midi/drum_trigger.h"
#include "modules/builtin/midi/midi_controllers.h"
#include "modules/builtin/midi/midi_filter.h"
#include "modules/builtin/midi/midi_keyboard.h"
#include "modules/builtin/midi/midi_monitor.h"
#include "modules/builtin/midi/midi_to_cv.h"
#include "modules/builtin/midi/midi_to_cv2.h"
#include "modules/builtin/midi/trigger_to_midi.h"
#include "modules/builtin/mixing/pan_xmix_vca.h"
#include "modules/builtin/mixing/switches.h"
#include "modules/builtin/oscillators/oscillator.h"
#include "modules/builtin/oscillators/phase_dist_oscillator.h"
#include "modules/builtin/shapers/wave_shapers.h"
#include "modules/sdk_adapter/sdk_module_creation.h"
#include "registry/module_factory.h"

namespace
{
// The create routine of a classic type: a new module, or null when allocation fails.
template <class Module> ug_base* makeModule()
{
    // new (std::nothrow) returns null instead of throwing, so a failed allocation reaches the
    // registry as a null module rather than an exception. Each instantiation is its own routine,
    // but rows naming the same class share one pointer, as "Ring Modulator" and "Level Adj" both
    // do with ug_multiplier.
    return new (std::nothrow) Module;
}

// Types whose DSP pins come from a fixed pin table rather than a prototype; the walk passes these
// records to RegisterStaticModule as they are. The count after the pin table must equal that
// table's length: containerPins has 4 entries, which the test reads back as the Container's 4 DSP
// pins, "Spare" to "Show Controls". The catalogue expects Container with the same 0x100 given
// here, whereas classic rows given 0x100 read 0x1100 after registration.
constexpr StaticModuleRecord kContainerRecord{"Container", 403,           0, &makeModule<ug_container>,
                                              0x100,       containerPins, 4};
// Five pins from patchAutomatorPins; the catalogue expects the 0x140 given here unchanged after
// registration.
constexpr StaticModuleRecord kPatchAutomatorRecord{
    "TS Patch Automator", 415, 292, &makeModule<ug_patch_automator>, 0x140, patchAutomatorPins, 5};
// Three pins, "Smoothing", "Float In" and "Volts Out", as the pin-table test checks.
constexpr StaticModuleRecord kFloatToVoltsRecord{
    "FloatToVolts", 141, 299, &makeModule<ug_float_to_volts>, 0x100, floatToVoltsPins, 3};
// VoltsToFloat and VoltsToFloat2 share voltsToFloatPins and its count of 4, so a change to that
// table changes both types; they differ only in id, text ids and create routine.
constexpr StaticModuleRecord kVoltsToFloatRecord{
    "VoltsToFloat", 142, 144, &makeModule<ug_volts_to_float>, 0x100, voltsToFloatPins, 4};
constexpr StaticModuleRecord kVoltsToFloat2Record{
    "VoltsToFloat2", 156, 299, &makeModule<ug_volts_to_float2>, 0x100, voltsToFloatPins, 4};

// Serves the DSP rows of both "TS Patch Point in" and "TS Patch Point out". The object reaches
// IMpUnknown through its IMpPlugin2 base. A failed allocation gives null, and null stays null
// through both conversions, so the registry sees null.
vexa::IMpUnknown* createPatchPoint()
{
    return static_cast<vexa::IMpPlugin2*>(new (std::nothrow) PatchPoint());
}

// The GUI routines convert through IMpUserInterface2B instead, which these classes derive from. As
// with the DSP routine, a failed allocation yields null.
vexa::IMpUnknown* createPatchPointsGui()
{
    return static_cast<vexa::IMpUserInterface2B*>(new (std::nothrow) PatchPointsGui());
}

vexa::IMpUnknown* createCpuMeterGui()
{
    return static_cast<vexa::IMpUserInterface2B*>(new (std::nothrow) CpuMeterGui());
}

vexa::IMpUnknown* createPanelGroupGui()
{
    return static_cast<vexa::IMpUserInterface2B*>(new (std::nothrow) PanelGroupGui());
}

// Not a type of its own: the ClassicGuiPart row for "Slider" attaches this routine to the classic
// "Slider" type as its GUI part.
vexa::IMpUnknown* createSliderGui()
{
    return static_cast<vexa::IMpUserInterface2B*>(new (std::nothrow) SliderGui());
}

// Attached the same way to the classic "List Entry" type, whose DSP part keeps coming from
// ug_combobox.
vexa::IMpUnknown* createListEntryGui()
{
    return static_cast<vexa::IMpUserInterface2B*>(new (std::nothrow) ListEntryGui());
}

// The DSP object of "TS MIDI to CV 2". A Routine row supplies it and the description row that
// follows supplies the type's description.
vexa::IMpUnknown* createMidiToCv2()
{
    return static_cast<vexa::IMpPlugin2*>(new (std::nothrow) MidiToCv2());
}

// Registration order of the catalogue. Rows join as their module classes are built.
constexpr BuiltinRegistration kBuiltinRegistrations[] = {
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS MIDI to CV 2", &createMidiToCv2),
    descriptionRegistration(midiToCv2Description),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Patch Point in", &createPatchPoint),
    routineRegistration(vexa::MP_SUBTYPE_GUI, u"TS Patch Point in", &createPatchPointsGui),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Patch Point out", &createPatchPoint),
    routineRegistration(vexa::MP_SUBTYPE_GUI, u"TS Patch Point out", &createPatchPointsGui),
    descriptionRegistration(patchPointsDescription),
    routineRegistration(vexa::MP_SUBTYPE_GUI, u"TS CPU Meter", &createCpuMeterGui),
    descriptionRegistration(cpuMeterDescription),
    routineRegistration(vexa::MP_SUBTYPE_GUI, u"TS Panel Group", &createPanelGroupGui),
    descriptionRegistration(panelGroupDescription),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Voice Mute", &CreateVoiceMute),
    descriptionRegistration(voiceMuteDescription),
    classicRegistration(u"Float Adder2", 155, 32829, &CreateFloatAdder2, 0x8),
    classicRegistration(u"Voice Combiner", 0, 0, &CreateVoiceCombiner, 0x100),
    legacyDescriptionRegistration(&CreatePolyToMono, polyToMonoDescription),
    classicRegistration(u"ADSR", 402, 144, &makeModule<ug_adsr>, 0x100),
    classicRegistration(u"Clipper", 419, 317, &makeModule<ug_clipper>, 0x100),
    classicRegistration(u"List Entry", 407, 32828, &makeModule<ug_combobox>, 0x180),
    classicGuiRegistration(u"List Entry", listEntryGuiDescription, &createListEntryGui),
    classicRegistration(u"Comparator", 498, 303, &makeModule<ug_comparator>, 0x100),
    staticRecordRegistration(kContainerRecord),
    classicRegistration(u"X-Mix", 442, 303, &makeModule<ug_cross_fade>, 0x100),
    classicRegistration(u"TS Default Setter", 151, 32829, &makeModule<ug_default_setter>, 0x100),
    classicRegistration(u"Denormal Detector", 505, 150, &makeModule<ug_denormal_detect>, 0x100),
    classicRegistration(u"Denormal Cleaner", 504, 150, &makeModule<ug_denormal_stop>, 0x100),
    classicRegistration(u"Delay2", 517, 317, &makeModule<ug_delay2>, 0x100),
    classicRegistration(u"Delay", 417, 32829, &makeModule<ug_delay>, 0x100),
    classicRegistration(u"Trigger to MIDI", 484, 292, &makeModule<ug_cv_midi>, 0x100),
    classicRegistration(u"Drum Trigger", 414, 32829, &makeModule<ug_drum_trigger>, 0x160),
    namedRegistration(u"Feedback Delay", u"Feedback - Volts", u"Special/Feedback", &CreateFeedbackDelayVolts,
                      0x20100),
    namedRegistration(u"Feedback Delay - MIDI", u"Feedback - MIDI", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_MIDI>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Float", u"Feedback - Float", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_FLOAT>, 0x20100),
    namedRegistration(u"TS Feedback Delay - Int", u"Feedback - Int", u"Special/Feedback",
                      &CreateFeedbackDelay<DT_INT>, 0x20100),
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
    classicRegistration(u"1 Pole HP", 501, 301, &makeModule<ug_filter_1pole_hp>, 0x100),
    classicRegistration(u"1 Pole LP", 458, 301, &makeModule<ug_filter_1pole>, 0x100),
    classicRegistration(u"All Pass", 467, 301, &makeModule<ug_filter_allpass>, 0x100),
    classicRegistration(u"Moog Filter", 448, 301, &makeModule<ug_filter_biquad>, 0x100),
    classicRegistration(u"SV Filter", 412, 144, &makeModule<ug_filter_sv>, 0x100),
    classicRegistration(u"Fixed Values", 462, 32828, &makeModule<ug_fixed_values>, 0x100),
    namedRegistration(u"TS:Fixed Values_Bool", u"Fixed Values (bool)", u"Controls",
                      &makeModule<ug_fixed_values_bool>, 0x100),
    namedRegistration(u"TS:Fixed Values_Float", u"Fixed Values (float)", u"Controls",
                      &makeModule<ug_fixed_values_float>, 0x100),
    namedRegistration(u"TS:Fixed Values_Int", u"Fixed Values (int)", u"Controls",
                      &makeModule<ug_fixed_values_int>, 0x100),
    namedRegistration(u"TS:Fixed Values_Text", u"Fixed Values (text)", u"Controls",
                      &makeModule<ug_fixed_values_text>, 0x100),
    staticRecordRegistration(kFloatToVoltsRecord),
    classicRegistration(u"Rectifier", 451, 303, &makeModule<ug_rectifier>, 0x100),
    classicRegistration(u"IO Mod", 0, 0, &CreateIoMod, 0x104),
    classicRegistration(u"LED Indicator", 449, 32829, &makeModule<ug_led>, 0x180),
    classicRegistration(u"Peak Meter", 460, 32829, &makeModule<ug_peak_meter>, 0x180),
    classicRegistration(u"Binary Counter", 482, 325, &makeModule<ug_logic_Bin_Count>, 0x100),
    descriptionRegistration(stepSequencer2Description),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS StepSequencer2", &CreateStepSequencer2),
    descriptionRegistration(stepSequencer3Description),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS StepSequencer3", &CreateStepSequencer3),
    descriptionRegistration(integerCounter2Description),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Integer Counter2", &CreateIntegerCounter),
    classicRegistration(u"Step Counter2", 525, 325, &makeModule<ug_logic_counter2>, 0x100),
    classicRegistration(u"Step Counter", 493, 32829, &makeModule<ug_logic_counter>, 0x100),
    classicRegistration(u"Decade Counter", 483, 32829, &makeModule<ug_logic_decade>, 0x100),
    classicRegistration(u"AND Gate", 452, 325, &makeModule<ug_logic_AND>, 0x100),
    classicRegistration(u"OR Gate", 453, 325, &makeModule<ug_logic_OR>, 0x100),
    classicRegistration(u"XOR Gate", 454, 325, &makeModule<ug_logic_XOR>, 0x100),
    classicRegistration(u"NAND Gate", 455, 325, &makeModule<ug_logic_NAND>, 0x100),
    classicRegistration(u"NOR Gate", 357, 325, &makeModule<ug_logic_NOR>, 0x100),
    classicRegistration(u"NOT Gate", 456, 325, &makeModule<ug_logic_not>, 0x100),
    classicRegistration(u"Shift Register", 485, 325, &makeModule<ug_logic_shift>, 0x100),
    classicRegistration(u"Subtract", 508, 312, &makeModule<ug_math_sub>, 0x100),
    classicRegistration(u"Multiply", 506, 312, &makeModule<ug_math_mult>, 0x100),
    classicRegistration(u"Divide", 507, 312, &makeModule<ug_math_div>, 0x100),
    classicRegistration(u"Ceil", 512, 312, &makeModule<ug_math_ceil>, 0x100),
    classicRegistration(u"Floor", 511, 312, &makeModule<ug_math_floor>, 0x100),
    classicRegistration(u"MIDI Automator", 490, 32829, &makeModule<ug_midi_automator>, 0x140),
    classicRegistration(u"MIDI Automator Output", 491, 32829, &makeModule<ug_patch_automator_out>, 0x8),
    classicRegistration(u"Controllers", 431, 292, &makeModule<ug_midi_controllers>, 0x100),
    classicRegistration(u"MIDI Filter", 492, 292, &makeModule<ug_midi_filter>, 0x100),
    classicRegistration(u"KeyBoard", 464, 144, &makeModule<ug_midi_keyboard>, 0x180),
    classicRegistration(u"MIDI Monitor", 477, 144, &makeModule<ug_midi_monitor>, 0x180),
    classicRegistration(u"Midi to CV", 409, 144, &makeModule<ug_midi_to_cv>, 0x160),
    legacyDescriptionRegistration(&makeModule<ug_midi_to_cv_redirect>, midiCvRedirectDescription),
    classicRegistration(u"Monostable", 489, 325, &makeModule<ug_monostable>, 0x100),
    classicRegistration(u"Ring Modulator", 461, 317, &makeModule<ug_multiplier>, 0x100),
    classicRegistration(u"Level Adj", 411, 303, &makeModule<ug_multiplier>, 0x100),
    classicRegistration(u"Oscillator", 32819, 32820, &makeModule<ug_oscillator2>, 0x100),
    classicRegistration(u"Phase Dist Osc", 32822, 32820, &makeModule<ug_oscillator_pd>, 0x100),
    classicRegistration(u"Pan", 437, 303, &makeModule<ug_pan>, 0x100),
    staticRecordRegistration(kPatchAutomatorRecord),
    classicRegistration(u"TS Patch Parameter Setter", 146, 32829, &makeModule<ug_patch_param_setter>, 0x100),
    classicRegistration(u"TS Patch Parameter Watcher", 153, 32829, &makeModule<ug_patch_param_watcher>,
                        0x100),
    classicRegistration(u"Peak Follower", 441, 303, &makeModule<ug_peak_det>, 0x100),
    classicRegistration(u"Quantiser", 503, 303, &makeModule<ug_quantiser>, 0x100),
    classicRegistration(u"random", 148, 324, &makeModule<ug_random>, 0x100),
    classicRegistration(u"Sample and Hold", 465, 303, &makeModule<ug_sample_hold>, 0x100),
    classicRegistration(u"Scope", 463, 32829, &makeModule<ug_scope>, 0x180),
    classicRegistration(u"Slider", 405, 32828, &makeModule<ug_slider>, 0x180),
    classicGuiRegistration(u"Slider", sliderGuiDescription, &createSliderGui),
    classicRegistration(u"Switch (1->Many)", 438, 239, &makeModule<ug_switch>, 0x100),
    classicRegistration(u"Switch (Many->1)", 439, 239, &makeModule<ug_switch2>, 0x100),
    descriptionRegistration(latencyAdjustDescription),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS LatencyAdjust", &CreateLatencyAdjust),
    staticRecordRegistration(kLatencyAdjustEventBased2Record),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS DAW Sample Rate", &CreateDawSampleRate),
    classicRegistration(u"1 KHz Tone", 480, 150, &makeModule<ug_test_tone>, 0x100),
    classicRegistration(u"Text Entry", 406, 32828, &makeModule<ug_text_entry>, 0x180),
    classicRegistration(u"VCA", 413, 303, &makeModule<ug_vca>, 0x100),
    classicRegistration(u"VoiceMonitor", 0, 0, &CreateVoiceMonitor, 0x8),
    classicRegistration(u"VoiceSplitter", 0, 0, &CreateVoiceSplitter, 0x100),
    descriptionRegistration(polyToMonoADescription),
    routineRegistration(vexa::MP_SUBTYPE_DSP, u"TS Poly to MonoA", &CreatePolyToMonoA),
    classicRegistration(u"Voltage To List", 499, 144, &makeModule<ug_voltage_to_enum>, 0x100),
    classicRegistration(u"TS Int To List", 135, 299, &makeModule<ug_int_to_enum>, 0x100),
    classicRegistration(u"Voltage To List2", 487, 299, &makeModule<ug_voltage_to_enum2>, 0x100),
    staticRecordRegistration(kVoltsToFloatRecord),
    staticRecordRegistration(kVoltsToFloat2Record),
    classicRegistration(u"Volt Meter", 500, 32829, &makeModule<ug_volt_meter>, 0x180),
    descriptionRegistration(patchAutomatorDescription),
    classicRegistration(u"VST Input", 494, 32829, &CreateVstInput, 0x8),
    classicRegistration(u"VST Output", 495, 32829, &CreateVstOutput, 0x8),
    classicRegistration(u"WaveShaper", 447, 32829, &makeModule<ug_wave_shaper>, 0x180),
    classicRegistration(u"WaveShaper2", 476, 32829, &makeModule<ug_wave_shaper2>, 0x180),
    classicRegistration(u"OS Command", 510, 144, &makeModule<ug_system_command>, 0x100),
    classicRegistration(u"Audio In", 429, 323, &makeModule<ug_wave_in>, 0x108),
    classicRegistration(u"Wave Player", 522, 323, &makeModule<ug_wave_player>, 0x100),
    descriptionRegistration(containerXDescription),
};
} // namespace

std::span<const BuiltinRegistration> builtinRegistrationTable()
{
    // The span views a namespace-scope constexpr array, which lives for the whole program, so
    // callers may keep the span as long as they like.
    return kBuiltinRegistrations;
}

// Each row is dispatched by its form to one registry call. Fields a form does not use keep the
// BuiltinRegistration defaults and are ignored. Nothing is checked or deduplicated here, so what a
// repeated id does is up to the registry. The test table exercises every form except
// ClassicGuiPart against a fresh registry.
void registerBuiltinModules(ModuleFactory& registry, std::span<const BuiltinRegistration> table)
{
    using Form = BuiltinRegistration::Form;
    // Rows run strictly in table order, so a row can rely on any type an earlier row registered,
    // and a process-object row sees every type registered before it.
    for (const BuiltinRegistration& row : table)
    {
        switch (row.form)
        {
        case Form::Classic:
            // Classic rows name the type by text ids. WithPrototypePins gives the type its DSP
            // pins from a prototype. In the test, a classic row given 0x100 reads 0x1100
            // afterwards and has 3 DSP pins.
            registry.RegisterModule(WithPrototypePins(std::make_unique<Module_Info>(
                row.id, row.nameTextId, row.categoryTextId, nullptr, row.createModule, row.typeFlags)));
            break;
        case Form::ClassicNamed:
            // Same as Classic but with literal name and category, e.g. "Feedback - Volts" under
            // "Special/Feedback". In the test, a named row given 0x20100 reads back as 0x21100
            // with Name() "Display".
            registry.RegisterModule(WithPrototypePins(std::make_unique<Module_Info>(
                row.id, row.name, row.category, nullptr, row.createModule, row.typeFlags)));
            break;
        case Form::StaticRecord:
            // The record pointer is always set by staticRecordRegistration from a reference, and
            // every record used is a namespace-scope constant that outlives the walk.
            registry.RegisterStaticModule(*row.record);
            break;
        case Form::LegacyDescription:
            // No flags or prototype pins are passed; the type comes from the XML text plus the
            // create routine. The test's legacy row with polyToMonoDescription registers "TS Poly
            // to Mono" with flags 0x100 and keeps the routine it was given.
            registry.RegisterModule(std::make_unique<Module_Info>(row.createModule, row.description));
            break;
        case Form::Description:
            // One text can define several types: in the test, patchPointsDescription alone yields
            // both "TS Patch Point in" and "TS Patch Point out" as Module_Info3_internal.
            registry.RegisterDescriptionXml(row.description);
            break;
        case Form::Routine:
            // Supplies the create routine for one subtype of one id. A type can get a DSP routine
            // and a GUI routine from two separate rows, as the patch points do.
            registry.RegisterSdkFactory(row.subtype, row.id, row.createSdkObject);
            break;
        case Form::DescriptionAndRoutine:
            // Description and routine in one row; in the test this makes "TS StepSequencer2"
            // registered and its DSP object creatable.
            registry.RegisterSdkModule(row.subtype, row.description, row.createSdkObject);
            break;
        case Form::ProcessObject:
            // Runs the builder only for its side effects. It registers no type, which the test
            // confirms by counting types from inside the builder.
            row.buildObject();
            break;
        case Form::ClassicGuiPart:
            // Adds the GUI part to a classic type that must already be registered. If no earlier
            // row registered the id, the lookup gives null and the row does nothing, with no error
            // reported, so this row has to come after the classic row, as it does for "Slider" and
            // "List Entry".
            if (Module_Info* type = registry.FindModuleInfo(row.id))
                type->AddSdkGuiPart(row.description, row.createSdkObject);
            break;
        }
    }
}

void registerBuiltinModules()
{
    static std::once_flag registered;
    // std::call_once runs the lambda exactly once even when several threads call at the same time;
    // the others wait until it returns. If the lambda throws, the flag stays unset and the next
    // call tries again.
    std::call_once(registered,
                   []
                   {
                       InstallSdkModuleAdapter();
                       // Targets the registry returned by moduleFactory(), the same one the
                       // catalogue test reads and expects to hold exactly the catalogue's ids.
                       registerBuiltinModules(moduleFactory(), builtinRegistrationTable());
                   });
}
