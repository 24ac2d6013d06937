/*
 * Checks the built-in registration table against a hand-kept catalogue and tests each registration
 * form on its own. The first tests read the process-wide registry, so registerBuiltinModules()
 * must have run before them. They compare registered ids, flags and kind with kCatalogue, then
 * check the Container's recorded pins, the GUI parts of the panel controls, and a type that has no
 * create routine. The later tests use their own ModuleFactory: one walks a small table holding one
 * row of almost every form, and another registers each static pin table in isolation.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/module_creation.h"
#include "engine/core/testing/prototype_test_modules.h"
#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"
#include "engine/voices/ug_container.h"
#include "modules/builtin/builtin_descriptions.h"
#include "modules/builtin/builtin_registrations.h"
#include "modules/builtin/builtin_static_pins.h"
#include "registry/module_factory.h"
#include "registry/testing/test_sdk_object.h"
#include "sdk/mp_gui_api.h"

namespace
{
// The test tells the two kinds apart by a dynamic_cast to Module_Info3_internal.
enum class Kind
{
    Classic,   // a `Module_Info` made by its create routine
    BuiltinSdk // a `Module_Info3_internal`
};

struct CatalogueRow
{
    Kind kind;
    // This is the value TypeFlags() reads after registration, which can differ from the table row:
    // "Clipper" is registered with 0x100 and expected as 0x1100, while static records such as
    // "Container" and legacy rows such as "TS Poly to Mono" keep 0x100.
    int32_t typeFlags; // after registration
};

// The built-in catalogue as far as its module classes exist. A module class that joins the
// registration table adds its ids here, so a registration that gets lost fails this test rather
// than a patch.
const std::map<std::u16string, CatalogueRow> kCatalogue = {
    {u"Container", {Kind::Classic, 0x100}},
    {u"TS Default Setter", {Kind::Classic, 0x1100}},
    {u"TS MIDI to CV 2", {Kind::BuiltinSdk, 0x2160}},
    {u"TS CPU Meter", {Kind::BuiltinSdk, 0x180}},
    {u"TS Panel Group", {Kind::BuiltinSdk, 0x180}},
    {u"TS Patch Point in", {Kind::BuiltinSdk, 0x180}},
    {u"TS Patch Point out", {Kind::BuiltinSdk, 0x180}},
    {u"TS PatchCableChangeNotifier", {Kind::BuiltinSdk, 0x2180}},
    {u"TS Voice Mute", {Kind::BuiltinSdk, 0x2002100}},
    {u"Float Adder2", {Kind::Classic, 0x1008}},
    {u"Voice Combiner", {Kind::Classic, 0x1100}},
    {u"TS Poly to Mono", {Kind::Classic, 0x100}},
    {u"Feedback Delay", {Kind::Classic, 0x21100}},
    {u"Feedback Delay - MIDI", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Float", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Int", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Text", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Double", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Bool", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Int64", {Kind::Classic, 0x21100}},
    {u"TS Feedback Delay - Blob", {Kind::Classic, 0x21100}},
    {u"IO Mod", {Kind::Classic, 0x1104}},
    {u"VoiceMonitor", {Kind::Classic, 0x1008}},
    {u"VoiceSplitter", {Kind::Classic, 0x1100}},
    {u"TS LatencyAdjust-eventbased2", {Kind::Classic, 0x100}},
    {u"TS LatencyAdjust", {Kind::BuiltinSdk, 0x2100}},
    {u"TS LatencyAdjust-eventbased", {Kind::BuiltinSdk, 0x2100}},
    {u"TS DAW Sample Rate", {Kind::BuiltinSdk, 0x2100}},
    {u"TS Poly to MonoA", {Kind::BuiltinSdk, 0x2100}},
    {u"PatchAutomator", {Kind::BuiltinSdk, 0x2180}},
    {u"VST Input", {Kind::Classic, 0x1008}},
    {u"VST Output", {Kind::Classic, 0x1008}},
    {u"ContainerX", {Kind::BuiltinSdk, 0x180}},
    {u"Clipper", {Kind::Classic, 0x1100}},
    {u"Comparator", {Kind::Classic, 0x1100}},
    {u"FloatToVolts", {Kind::Classic, 0x100}},
    {u"Rectifier", {Kind::Classic, 0x1100}},
    {u"Subtract", {Kind::Classic, 0x1100}},
    {u"Multiply", {Kind::Classic, 0x1100}},
    {u"Divide", {Kind::Classic, 0x1100}},
    {u"Ceil", {Kind::Classic, 0x1100}},
    {u"Floor", {Kind::Classic, 0x1100}},
    {u"Ring Modulator", {Kind::Classic, 0x1100}},
    {u"Level Adj", {Kind::Classic, 0x1100}},
    {u"Switch (1->Many)", {Kind::Classic, 0x1100}},
    {u"Switch (Many->1)", {Kind::Classic, 0x1100}},
    {u"Voltage To List", {Kind::Classic, 0x1100}},
    {u"TS Int To List", {Kind::Classic, 0x1100}},
    {u"Voltage To List2", {Kind::Classic, 0x1100}},
    {u"VoltsToFloat", {Kind::Classic, 0x100}},
    {u"VoltsToFloat2", {Kind::Classic, 0x100}},
    {u"MIDI Automator", {Kind::Classic, 0x1140}},
    {u"MIDI Automator Output", {Kind::Classic, 0x1008}},
    {u"TS MIDICVRedirect", {Kind::Classic, 0x100}},
    {u"TS Patch Automator", {Kind::Classic, 0x140}},
    {u"TS Patch Parameter Setter", {Kind::Classic, 0x1100}},
    {u"TS Patch Parameter Watcher", {Kind::Classic, 0x1100}},
    {u"Slider", {Kind::Classic, 0x1180}},
    {u"List Entry", {Kind::Classic, 0x1180}},
    {u"Text Entry", {Kind::Classic, 0x1180}},
    {u"Fixed Values", {Kind::Classic, 0x1100}},
    {u"TS:Fixed Values_Bool", {Kind::Classic, 0x1100}},
    {u"TS:Fixed Values_Float", {Kind::Classic, 0x1100}},
    {u"TS:Fixed Values_Int", {Kind::Classic, 0x1100}},
    {u"TS:Fixed Values_Text", {Kind::Classic, 0x1100}},
    {u"1 Pole HP", {Kind::Classic, 0x1100}},
    {u"1 Pole LP", {Kind::Classic, 0x1100}},
    {u"All Pass", {Kind::Classic, 0x1100}},
    {u"Moog Filter", {Kind::Classic, 0x1100}},
    {u"SV Filter", {Kind::Classic, 0x1100}},
    {u"Oscillator", {Kind::Classic, 0x1100}},
    {u"Phase Dist Osc", {Kind::Classic, 0x1100}},
    {u"X-Mix", {Kind::Classic, 0x1100}},
    {u"Denormal Detector", {Kind::Classic, 0x1100}},
    {u"Denormal Cleaner", {Kind::Classic, 0x1100}},
    {u"LED Indicator", {Kind::Classic, 0x1180}},
    {u"Peak Meter", {Kind::Classic, 0x1180}},
    {u"Pan", {Kind::Classic, 0x1100}},
    {u"Peak Follower", {Kind::Classic, 0x1100}},
    {u"Quantiser", {Kind::Classic, 0x1100}},
    {u"random", {Kind::Classic, 0x1100}},
    {u"Sample and Hold", {Kind::Classic, 0x1100}},
    {u"Scope", {Kind::Classic, 0x1180}},
    {u"1 KHz Tone", {Kind::Classic, 0x1100}},
    {u"VCA", {Kind::Classic, 0x1100}},
    {u"Volt Meter", {Kind::Classic, 0x1180}},
    {u"WaveShaper", {Kind::Classic, 0x1180}},
    {u"WaveShaper2", {Kind::Classic, 0x1180}},
    {u"OS Command", {Kind::Classic, 0x1100}},
    {u"Audio In", {Kind::Classic, 0x1108}},
    {u"Wave Player", {Kind::Classic, 0x1100}},
    {u"ADSR", {Kind::Classic, 0x1100}},
    {u"Delay2", {Kind::Classic, 0x1100}},
    {u"Delay", {Kind::Classic, 0x1100}},
    {u"Binary Counter", {Kind::Classic, 0x1100}},
    {u"Step Counter2", {Kind::Classic, 0x1100}},
    {u"Step Counter", {Kind::Classic, 0x1100}},
    {u"Decade Counter", {Kind::Classic, 0x1100}},
    {u"AND Gate", {Kind::Classic, 0x1100}},
    {u"OR Gate", {Kind::Classic, 0x1100}},
    {u"XOR Gate", {Kind::Classic, 0x1100}},
    {u"NAND Gate", {Kind::Classic, 0x1100}},
    {u"NOR Gate", {Kind::Classic, 0x1100}},
    {u"NOT Gate", {Kind::Classic, 0x1100}},
    {u"Shift Register", {Kind::Classic, 0x1100}},
    {u"Monostable", {Kind::Classic, 0x1100}},
    {u"TS StepSequencer2", {Kind::BuiltinSdk, 0x2100}},
    {u"TS StepSequencer3", {Kind::BuiltinSdk, 0x2100}},
    {u"TS Integer Counter2", {Kind::BuiltinSdk, 0x2100}},
    {u"Trigger to MIDI", {Kind::Classic, 0x1100}},
    {u"Drum Trigger", {Kind::Classic, 0x1160}},
    {u"Controllers", {Kind::Classic, 0x1100}},
    {u"MIDI Filter", {Kind::Classic, 0x1100}},
    {u"KeyBoard", {Kind::Classic, 0x1180}},
    {u"MIDI Monitor", {Kind::Classic, 0x1180}},
    {u"Midi to CV", {Kind::Classic, 0x1160}},
};
} // namespace

// Checks in both directions: every registered id must appear in the catalogue, and every catalogue
// id must be registered with the expected flags and kind. Because it reads the registry rather
// than the table, ids defined only by description texts are covered too.
TEST(BuiltinRegistrations, TheRegistryHoldsExactlyTheCatalogueRowsWhoseClassesExist)
{
    const auto& registered = moduleFactory().Descriptions();
    for (const auto& [id, description] : registered)
        EXPECT_TRUE(kCatalogue.contains(id)) << "registered but not in the catalogue: " << encodeUtf8(id);

    for (const auto& [id, row] : kCatalogue)
    {
        const Module_Info* type = moduleFactory().FindModuleInfo(id);
        // ASSERT_NE returns from the test at the first lost id, so later catalogue ids go
        // unchecked until that one is registered again.
        ASSERT_NE(type, nullptr) << "registration lost: " << encodeUtf8(id);
        EXPECT_EQ(type->TypeFlags(), row.typeFlags) << encodeUtf8(id);
        // The cast yields null for a plain Module_Info, so the result says whether the registry
        // built the SDK kind of type.
        const bool builtinSdk = dynamic_cast<const Module_Info3_internal*>(type) != nullptr;
        EXPECT_EQ(builtinSdk, row.kind == Kind::BuiltinSdk) << encodeUtf8(id);
    }
}

TEST(BuiltinRegistrations, ContainerHasFourRecordedPinsAndMakesContainers)
{
    Module_Info* container = moduleFactory().FindModuleInfo(u"Container");
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->DspPins().size(), 4u);
    EXPECT_EQ(container->DspPinDescriptionById(0)->Name(), u"Spare");
    EXPECT_EQ(container->DspPinDescriptionById(3)->Name(), u"Show Controls");
    // CreateModule must set the module's moduleInfo back to the type it was made from. The
    // unique_ptr owns the module and deletes it at the end of the test.
    std::unique_ptr<ug_base> module(CreateModule(*container));
    EXPECT_NE(dynamic_cast<ug_container*>(module.get()), nullptr);
    EXPECT_EQ(module->moduleInfo, container);
}

// "Slider" and "List Entry" stay classic types (their DSP pins from a prototype) and gain a GUI part
// whose pins carry fields of the control's own parameter 0.
TEST(BuiltinRegistrations, ThePanelControlsHaveGuiPartsBoundToTheirParameter)
{
    struct Expected
    {
        const char16_t* id;
        std::vector<std::pair<const char16_t*, int32_t>> parameterPins; // name, field
        // pinCount is the total number of GUI pins. parameterPins lists only the parameter pins,
        // in the order GuiPins() iterates, which is not field order: List Entry has fields 0, 7,
        // 1. Slider has 8 pins with 5 bound, and List Entry has 5 pins with 3 bound.
        size_t pinCount;
    };
    const Expected controls[] = {
        {u"Slider", {{u"Value", 0}, {u"Name", 1}, {u"Lo Value", 5}, {u"Hi Value", 6}, {u"Grab", 14}}, 8},
        {u"List Entry", {{u"Choice", 0}, {u"Item List", 7}, {u"Name", 1}}, 5},
    };
    for (const Expected& control : controls)
    {
        Module_Info* type = moduleFactory().FindModuleInfo(control.id);
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->HasDspPart());
        EXPECT_TRUE(type->HasGuiPart());
        ASSERT_EQ(type->GuiPins().size(), control.pinCount) << encodeUtf8(control.id);
        size_t bound = 0;
        for (const auto& [pinId, pin] : type->GuiPins())
        {
            if (!pin->IsParameterPin())
                continue;
            // Stops before indexing past the expected list when the type has more parameter pins
            // than listed.
            ASSERT_LT(bound, control.parameterPins.size());
            EXPECT_EQ(pin->Name(), control.parameterPins[bound].first);
            EXPECT_EQ(pin->ParameterId(), 0);
            EXPECT_EQ(pin->ParameterField(), control.parameterPins[bound].second);
            ++bound;
        }
        EXPECT_EQ(bound, control.parameterPins.size());
        // The SDK object comes back holding a reference, released at the end of the loop.
        // queryInterface adds another reference to the graphics interface, which is released at
        // once.
        vexa::IMpUnknown* gui = type->CreateSdkObject(vexa::MP_SUBTYPE_GUI);
        ASSERT_NE(gui, nullptr);
        void* graphics = nullptr;
        EXPECT_EQ(gui->queryInterface(vexa_gui_api::IID_IMpGraphics2, &graphics), vexa::MP_OK);
        static_cast<vexa::IMpUnknown*>(graphics)->release();
        gui->release();
        // The DSP part stays classic, so asking the type for an SDK DSP object gives null.
        EXPECT_EQ(type->CreateSdkObject(vexa::MP_SUBTYPE_DSP), nullptr); // the DSP part stays classic
    }
}

// "TS LatencyAdjust-eventbased" is registered, since the catalogue lists it as BuiltinSdk, but no
// table row gives it a routine under that id. CreateModule must then answer null rather than a
// module.
TEST(BuiltinRegistrations, AKnownTypeWithoutRoutineMakesNoModule)
{
    const Module_Info* eventBased = moduleFactory().FindModuleInfo(u"TS LatencyAdjust-eventbased");
    ASSERT_NE(eventBased, nullptr);
    // const_cast because CreateModule takes a non-const Module_Info reference.
    EXPECT_EQ(CreateModule(*const_cast<Module_Info*>(eventBased)), nullptr);
}

namespace
{
const StaticPinRecord kRecordPins[] = {{u"Only", DIR_IN, DT_FLOAT, nullptr, nullptr, 0, nullptr}};
// A record with one float input pin and flags 0x40, which the walk test expects back unchanged as
// 0x40.
constexpr StaticModuleRecord kRecord{"Recorded", 0, 0, &TestModuleB::create, 0x40, kRecordPins, 1};

// What the registry held when the table's process-object row ran.
ModuleFactory* walkedRegistry = nullptr;
std::size_t typesBeforeObject = 0;
void buildObject()
{
    // walkedRegistry must be set before the walk runs this row, or this dereferences null.
    typesBeforeObject = walkedRegistry->Descriptions().size();
}

// One row of every form except ClassicGuiPart. The process-object row is last, so it should see
// every type the earlier rows registered. The notifier has only a routine row here, yet the test
// still expects it as a Module_Info3_internal.
constexpr BuiltinRegistration kTestTable[] = {
    classicRegistration(u"Classic", 402, 144, &TestModuleA::create, 0x100),
    namedRegistration(u"Named", u"Display", u"Category", &TestModuleB::create, 0x20100),
    staticRecordRegistration(kRecord),
    legacyDescriptionRegistration(&TestModuleA::create, polyToMonoDescription),
    routineRegistration(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier",
                        &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
    descriptionRegistration(patchPointsDescription),
    descriptionAndRoutineRegistration(vexa::MP_SUBTYPE_DSP, stepSequencer2Description,
                                      &makeTestSdkObject<vexa::MP_SUBTYPE_DSP>),
    processObjectRegistration(&buildObject),
};
} // namespace

TEST(BuiltinRegistrations, TheWalkPerformsEveryFormInTableOrder)
{
    ModuleFactory registry;
    // A fresh registry keeps the walk apart from the process-wide one that the catalogue test
    // checks.
    walkedRegistry = &registry;
    registerBuiltinModules(registry, kTestTable);

    const Module_Info* classic = registry.FindModuleInfo(u"Classic");
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->TypeFlags(), 0x1100);
    // The 3 pins come from the TestModuleA prototype through WithPrototypePins.
    EXPECT_EQ(classic->DspPins().size(), 3u);

    const Module_Info* named = registry.FindModuleInfo(u"Named");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Name(), u"Display");
    EXPECT_EQ(named->TypeFlags(), 0x21100);

    const Module_Info* recorded = registry.FindModuleInfo(u"Recorded");
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->TypeFlags(), 0x140);
    EXPECT_EQ(recorded->DspPinDescriptionAt(0)->Name(), u"Only");

    const Module_Info* legacy = registry.FindModuleInfo(u"TS Poly to Mono");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->TypeFlags(), 0x100);
    EXPECT_EQ(legacy->CreateRoutine(), &TestModuleA::create);

    for (const char16_t* id :
         {u"TS Patch Point in", u"TS Patch Point out", u"TS PatchCableChangeNotifier", u"TS StepSequencer2"})
        EXPECT_NE(dynamic_cast<const Module_Info3_internal*>(registry.FindModuleInfo(id)), nullptr);
    auto* gui = registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier");
    ASSERT_NE(gui, nullptr);
    gui->release();
    auto* dsp = registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"TS StepSequencer2");
    ASSERT_NE(dsp, nullptr);
    dsp->release();

    // The builder counted types while running as the last row. Equal counts show it ran after all
    // other rows and added no type itself.
    EXPECT_EQ(typesBeforeObject, registry.Descriptions().size());
    // Eight types: "Classic", "Named", "Recorded", "TS Poly to Mono", the notifier, the two patch
    // points and "TS StepSequencer2"; the process-object row adds none.
    EXPECT_EQ(registry.Descriptions().size(), 8u);
}

TEST(BuiltinRegistrations, StaticPinTablesGiveTheRecordedPins)
{
    struct Expected
    {
        const char* id;
        const StaticPinRecord* pins;
        int32_t count;
        std::vector<std::u16string> names;
        std::vector<int32_t> flags;
    };
    const Expected tables[] = {
        {"Container",
         containerPins,
         4,
         {u"Spare", u"Polyphony", u"MIDI Automation", u"Show Controls"},
         {0x8004D, 0x40100, 0x40100, 0x40100}},
        {"FloatToVolts", floatToVoltsPins, 3, {u"Smoothing", u"Float In", u"Volts Out"}, {0, 0, 0}},
        {"TS Patch Automator",
         patchAutomatorPins,
         5,
         {u"Channel", u"MIDI In", u"MIDI Out", u"Hidden Output", u"Send All On Patch Change"},
         {0x103, 0, 0, 0x100, 0x40000}},
        {"VoltsToFloat",
         voltsToFloatPins,
         4,
         {u"Volts In", u"Response", u"Update Rate", u"Float Out"},
         {0x200, 0, 0, 0}},
    };
    for (const Expected& table : tables)
    {
        ModuleFactory registry;
        // Each pin table is registered with a null create routine under a fresh registry, so only
        // the recorded pins are compared, by name and flags in table order.
        const StaticModuleRecord record{table.id, 0, 0, nullptr, 0x100, table.pins, table.count};
        registry.RegisterStaticModule(record);
        // widenAnsiChars turns the char id into the char16_t id under which the registry stores
        // the type.
        const Module_Info* type = registry.FindModuleInfo(widenAnsiChars(table.id));
        ASSERT_NE(type, nullptr) << table.id;
        ASSERT_EQ(type->DspPins().size(), table.names.size()) << table.id;
        for (std::size_t i = 0; i < table.names.size(); ++i)
        {
            const InterfaceObject& pin = *type->DspPinDescriptionAt(static_cast<int32_t>(i));
            EXPECT_EQ(pin.Name(), table.names[i]) << table.id << " pin " << i;
            EXPECT_EQ(pin.Flags(), table.flags[i]) << table.id << " pin " << i;
        }
    }
    // These fields are read straight from the raw tables, so they check text the registry does not
    // expose through the pins compared above.
    EXPECT_EQ(containerPins[0].optionalText, std::u16string_view(u"Connection to a module inside"));
    EXPECT_EQ(std::u16string_view(voltsToFloatPins[1].metadata),
              u"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS, Clip Detect");
}
