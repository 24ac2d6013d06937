/*
 * Checks that each built-in description text, registered the way the built-in table does, yields
 * the expected types: flags, graphics API, names, categories, pins and patch points. The
 * BuiltinDescriptions tests share one registry, filled on first use by registryWithAllTexts and
 * reached through type(), which throws for an unknown id. expectPins compares a pin map with rows
 * keyed by pin id. The ModuleFactory tests build their own registries to show that a description
 * and an SDK factory routine combine the same in either order, and what happens with a taken id or
 * broken text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "modules/builtin/builtin_descriptions.h"
#include "registry/module_factory.h"
#include "registry/testing/test_sdk_object.h"

// This file's names stay its own when the tests are compiled together in one unit.
namespace builtin_descriptions_test
{

namespace
{
// Every description text, registered in the form the built-in table uses for it.
ModuleFactory& registryWithAllTexts()
{
    // A function-local static, so the registry outlives every test and is filled only on the first
    // call; tests see the same types whatever order they run in.
    static ModuleFactory registry;
    // The lambda runs during the one-time initialisation of this static, which C++ makes
    // thread-safe. The bool exists only to hold its result.
    static const bool filled = []
    {
        // These texts are registered with no routine. One text may add several types:
        // patchPointsDescription and latencyAdjustDescription each add three.
        for (const char* text :
             {midiToCv2Description, patchPointsDescription, voiceMuteDescription, latencyAdjustDescription,
              polyToMonoADescription, patchAutomatorDescription, containerXDescription})
            registry.RegisterDescriptionXml(text);
        // Registered as an SDK GUI module with a null routine. The flags rows still expect it to
        // be SDK-style, with instance flags 0.
        registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, cpuMeterDescription, nullptr);
        // Three SDK DSP modules, also with no routine.
        for (const char* text :
             {stepSequencer2Description, stepSequencer3Description, integerCounter2Description})
            registry.RegisterSdkModule(vexa::MP_SUBTYPE_DSP, text, nullptr);
        // The classic types are built directly as Module_Info from their text, so the cast to
        // Module_Info3_base in the flags test finds nothing for them.
        for (const char* text : {polyToMonoDescription, midiCvRedirectDescription})
            registry.RegisterModule(std::make_unique<Module_Info>(nullptr, text));
        return true;
    }();
    (void)filled;
    return registry;
}

// Throws with the id in UTF-8 when the type is missing, so a failing test reports an exception
// instead of dereferencing null.
const Module_Info& type(std::u16string_view id)
{
    const Module_Info* found = registryWithAllTexts().FindModuleInfo(id);
    if (!found)
        throw std::runtime_error("not registered: " + encodeUtf8(id));
    return *found;
}

// The expected registry view of one type, with the flags compared as raw numbers.
struct FlagsRow
{
    const char16_t* id;
    int32_t typeFlags;
    int32_t instanceFlags; // -1: a classic type
    // The expected GraphicsApi() value: 0 for the texts without a graphicsApi attribute and 6 for
    // each text naming VexaGui, whether on the Plugin or the GUI element.
    int32_t graphicsApi;
};

struct PinRow
{
    int32_t id;
    const char16_t* name;
    int8_t datatype;
    int8_t direction;
    int32_t flags;
    // -1 means no host control; rows that give only five values expect that.
    int32_t hostControl = -1;
};

// Fails at once when the counts differ, so an extra or missing pin is caught even though rows are
// matched by id and their order does not matter. An ASSERT here returns from this helper only, and
// the calling test goes on.
void expectPins(const Module_Info::PinMap& pins, const std::vector<PinRow>& expected, const char16_t* id)
{
    const std::string where = encodeUtf8(id);
    ASSERT_EQ(pins.size(), expected.size()) << where;
    for (const PinRow& row : expected)
    {
        const auto found = pins.find(row.id);
        ASSERT_NE(found, pins.end()) << where << " pin " << row.id;
        const InterfaceObject& pin = *found->second;
        EXPECT_EQ(pin.Name(), row.name) << where << " pin " << row.id;
        EXPECT_EQ(pin.Datatype(), row.datatype) << where << " pin " << row.id;
        EXPECT_EQ(pin.Direction(), row.direction) << where << " pin " << row.id;
        EXPECT_EQ(pin.Flags(), row.flags) << where << " pin " << row.id;
        EXPECT_EQ(pin.HostControlId(), row.hostControl) << where << " pin " << row.id;
    }
}

constexpr int8_t IN = DIR_IN;
constexpr int8_t OUT = DIR_OUT;
constexpr int32_t VOICE_PIN = 0x600100; // private, host connection, polyphonic
constexpr int32_t HOST_PIN = 0x200100;  // private, host connection
} // namespace

TEST(BuiltinDescriptions, EveryTextGivesItsTypeFlagsInstanceFlagsAndGraphicsApi)
{
    const FlagsRow rows[] = {
        {u"TS MIDI to CV 2", 0x2160, 0x4100024, 0},
        {u"TS CPU Meter", 0x180, 0, 6},
        {u"TS Patch Point in", 0x180, 0x800, 6},
        {u"TS Patch Point out", 0x180, 0x800, 6},
        {u"TS PatchCableChangeNotifier", 0x2180, 0, 0},
        {u"TS Voice Mute", 0x2002100, 0x800, 0},
        {u"TS StepSequencer2", 0x2100, 0, 0},
        {u"TS StepSequencer3", 0x2100, 0, 0},
        {u"TS Integer Counter2", 0x2100, 0, 0},
        {u"TS LatencyAdjust", 0x2100, 0, 0},
        {u"TS LatencyAdjust-eventbased", 0x2100, 0, 0},
        {u"TS DAW Sample Rate", 0x2100, 0, 0},
        {u"TS Poly to MonoA", 0x2100, 0, 0},
        {u"PatchAutomator", 0x2180, 0, 0},
        {u"ContainerX", 0x180, 0, 6},
        {u"TS Poly to Mono", 0x100, -1, 0},
        {u"TS MIDICVRedirect", 0x100, -1, 0},
    };
    // Thirteen texts give seventeen descriptions, because two texts hold three types each. A
    // matching row count means no registered type lacks a row.
    EXPECT_EQ(registryWithAllTexts().Descriptions().size(), std::size(rows));
    for (const FlagsRow& row : rows)
    {
        const Module_Info& info = type(row.id);
        const std::string where = encodeUtf8(row.id);
        EXPECT_EQ(info.TypeFlags(), row.typeFlags) << where;
        EXPECT_EQ(info.GraphicsApi(), row.graphicsApi) << where;
        // Only SDK-style types are Module_Info3_base, so a classic row (-1) expects the cast to
        // fail. A failed cast on an SDK row is reported as -1 instead of dereferencing null.
        const auto* sdk = dynamic_cast<const Module_Info3_base*>(&info);
        if (row.instanceFlags < 0)
            EXPECT_EQ(sdk, nullptr) << where;
        else
            EXPECT_EQ(sdk ? sdk->InstanceFlags() : -1, row.instanceFlags) << where;
    }
}

TEST(BuiltinDescriptions, NamesAndCategoriesComeFromTheTexts)
{
    // The text's &lt; and &gt; entities are decoded in names.
    EXPECT_EQ(type(u"TS Patch Point in").Name(), u"Patch Point<-");
    EXPECT_EQ(type(u"TS Patch Point out").Name(), u"Patch Point->");
    EXPECT_EQ(type(u"TS Patch Point in").Category(), u"Flow Control");
    EXPECT_EQ(type(u"TS MIDI to CV 2").Name(), u"MIDI-CV 2");
    // Both LatencyAdjust types carry this name, so names need not be unique.
    EXPECT_EQ(type(u"TS LatencyAdjust-eventbased").Name(), u"LA");
    EXPECT_EQ(type(u"PatchAutomator").Name(), u"PatchAutomator3");
    EXPECT_EQ(type(u"ContainerX").Name(), u"Container");
    EXPECT_EQ(type(u"TS Poly to Mono").Category(), u"Special");
    EXPECT_EQ(type(u"TS CPU Meter").Category(), u"Diagnostic");
}

TEST(BuiltinDescriptions, MidiToCv2HasTwentyOnePinsBoundToTheirHostControls)
{
    // Audio-rate float outputs read as DT_VOLTS, while the control-rate private floats read as
    // DT_FLOAT. Each host-connected pin reports the host control that its hostConnect names.
    expectPins(type(u"TS MIDI to CV 2").DspPins(),
               {
                   {0, u"MIDI In", DT_MIDI, IN, 0},
                   {1, u"Channel", DT_ENUM, IN, PF_IGNORE_PATCH_CHANGE},
                   {2, u"Trigger", DT_VOLTS, OUT, 0},
                   {3, u"Gate", DT_VOLTS, OUT, 0},
                   {4, u"Pitch", DT_VOLTS, OUT, 0},
                   {5, u"Velocity", DT_VOLTS, OUT, 0},
                   {6, u"Aftertouch", DT_VOLTS, OUT, 0},
                   {7, u"Voice/Active", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_ACTIVE},
                   {8, u"Voice/Gate", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_GATE},
                   {9, u"Voice/Trigger", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_TRIGGER},
                   {10, u"Voice/VelocityKeyOn", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_VELOCITY_KEY_ON},
                   {11, u"Voice/Pitch", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_PITCH},
                   {12, u"Voice/VirtualVoiceId", DT_INT, IN, VOICE_PIN, HC_VOICE_VIRTUAL_VOICE_ID},
                   {13, u"Bender", DT_FLOAT, IN, HOST_PIN, HC_BENDER},
                   {14, u"HoldPedal", DT_FLOAT, IN, HOST_PIN, HC_HOLD_PEDAL},
                   {15, u"GlideStartPitch", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_GLIDE_START_PITCH},
                   {16, u"VoiceAllocationMode", DT_INT, IN, HOST_PIN, HC_VOICE_ALLOCATION_MODE},
                   {17, u"Portamento", DT_FLOAT, IN, HOST_PIN, HC_PORTAMENTO},
                   {18, u"BenderRange", DT_FLOAT, IN, HOST_PIN, HC_BENDER_RANGE},
                   {19, u"Voice/Aftertouch", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_AFTERTOUCH},
                   // Named "ChannelPressure", bound to "Channel Pressure".
                   {20, u"ChannelPressure", DT_FLOAT, IN, VOICE_PIN, HC_CHANNEL_PRESSURE},
               },
               u"TS MIDI to CV 2");
    const InterfaceObject& channel = *type(u"TS MIDI to CV 2").DspPinDescriptionById(1);
    // Default and metadata are kept exactly as the text gives them, not parsed into numbers.
    EXPECT_EQ(channel.DefaultText(), u"-1");
    EXPECT_EQ(channel.MetadataText(), u"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
}

TEST(BuiltinDescriptions, PatchPointsSitOnTheirPins)
{
    // Only pins marked isMinimised get PF_MINIMISED: the input on "in" and the output on "out".
    expectPins(
        type(u"TS Patch Point in").DspPins(),
        {{0, u"Input", DT_VOLTS, IN, PF_MINIMISED | PF_LINEAR_INPUT}, {1, u"Output", DT_VOLTS, OUT, 0}},
        u"TS Patch Point in");
    expectPins(type(u"TS Patch Point out").DspPins(),
               {{0, u"Input", DT_VOLTS, IN, PF_LINEAR_INPUT}, {1, u"Output", DT_VOLTS, OUT, PF_MINIMISED}},
               u"TS Patch Point out");
    // Pairs each patch point type with the pin id its circle should name.
    for (const auto& [id, pin] : {std::pair{u"TS Patch Point in", 0}, std::pair{u"TS Patch Point out", 1}})
    {
        const Module_Info& info = type(id);
        EXPECT_TRUE(info.HasGuiPart());
        // An empty GUI element still counts as a GUI part.
        EXPECT_TRUE(info.GuiPins().empty());
        ASSERT_EQ(info.PatchPoints().size(), 1u);
        const PatchPointDescription& point = info.PatchPoints()[0];
        EXPECT_EQ(point.pinId, pin);
        // The centre text "10,10" splits into its x and y values.
        EXPECT_EQ(point.centerX, 10);
        EXPECT_EQ(point.centerY, 10);
        EXPECT_EQ(point.radius, 5);
    }
    // The notifier's only pin sits in the GUI map, at id 0 with an empty name.
    expectPins(type(u"TS PatchCableChangeNotifier").GuiPins(),
               {{0, u"", DT_BLOB, IN, 0x200500, HC_PATCH_CABLES}}, u"TS PatchCableChangeNotifier");
}

TEST(BuiltinDescriptions, DspPinsOfTheSdkStyleAndLegacyTypes)
{
    // Every audio-rate float input without linearInput="true" gets this flag, whether the
    // attribute is absent or "false".
    constexpr int32_t NONLINEAR = PF_NONLINEAR_AUDIO_INPUT;
    // "VoiceActive" gets the full voice-pin flags even though its text gives no private attribute.
    expectPins(type(u"TS Voice Mute").DspPins(),
               {{0, u"Input1", DT_VOLTS, IN, NONLINEAR},
                {1, u"VoiceActive", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_ACTIVE},
                {2, u"Output", DT_VOLTS, OUT, 0},
                {3, u"legacyMode", DT_BOOL, IN, 0}},
               u"TS Voice Mute");
    // A classic type reads its pins the same way, and the adder input keeps the nonlinear flag
    // too.
    expectPins(type(u"TS Poly to Mono").DspPins(),
               {{0, u"Output", DT_VOLTS, OUT, 0},
                {1, u"LastVoice", DT_MIDI, IN, PF_PRIVATE},
                {2, u"Input", DT_VOLTS, IN, PF_ADDER_INPUT | NONLINEAR}},
               u"TS Poly to Mono");
    expectPins(type(u"TS StepSequencer2").DspPins(),
               {{0, u"Gate", DT_BOOL, IN, 0},
                {1, u"Reset", DT_BOOL, IN, 0},
                {2, u"Out", DT_VOLTS, OUT, 0},
                {3, u"In", DT_VOLTS, IN, PF_AUTO_DUPLICATE | NONLINEAR}},
               u"TS StepSequencer2");
    expectPins(type(u"TS StepSequencer3").DspPins(),
               {{0, u"Gate", DT_BOOL, IN, 0},
                {1, u"Reset", DT_BOOL, IN, 0},
                {2, u"Step Count", DT_INT, IN, 0},
                {3, u"Out", DT_VOLTS, OUT, 0},
                {4, u"In", DT_VOLTS, IN, PF_AUTO_DUPLICATE | NONLINEAR}},
               u"TS StepSequencer3");
    EXPECT_EQ(type(u"TS StepSequencer3").DspPinDescriptionById(2)->DefaultText(), u"8");
    expectPins(type(u"TS Integer Counter2").DspPins(),
               {{0, u"Gate", DT_BOOL, IN, 0},
                {1, u"Reset", DT_BOOL, IN, 0},
                {2, u"Steps", DT_INT, IN, 0},
                {3, u"Out", DT_INT, OUT, 0}},
               u"TS Integer Counter2");
    EXPECT_EQ(type(u"TS Integer Counter2").DspPinDescriptionById(2)->DefaultText(), u"4");
    expectPins(type(u"TS MIDICVRedirect").DspPins(),
               {{0, u"MIDI In", DT_MIDI, IN, 0},
                {1, u"Channel", DT_ENUM, IN, PF_IGNORE_PATCH_CHANGE},
                {2, u"MIDI Out", DT_MIDI, OUT, PF_PRIVATE}},
               u"TS MIDICVRedirect");
    expectPins(type(u"TS LatencyAdjust").DspPins(),
               {{0, u"In", DT_VOLTS, IN, PF_LINEAR_INPUT}, {1, u"Out", DT_VOLTS, OUT, 0}},
               u"TS LatencyAdjust");
    // An empty Audio element gives a DSP part that has no pins.
    EXPECT_TRUE(type(u"TS LatencyAdjust-eventbased").DspPins().empty());
    EXPECT_TRUE(type(u"TS LatencyAdjust-eventbased").HasDspPart());
    // With no datatype attribute, the pin reads as DT_FLOAT.
    expectPins(type(u"TS DAW Sample Rate").DspPins(), {{0, u"DAW Sample Rate", DT_FLOAT, OUT, 0}},
               u"TS DAW Sample Rate");
    expectPins(type(u"TS Poly to MonoA").DspPins(),
               {{0, u"Input", DT_VOLTS, IN, NONLINEAR},
                {1, u"LastVoice", DT_MIDI, OUT, PF_PRIVATE},
                {2, u"VoiceActive", DT_FLOAT, IN, VOICE_PIN, HC_VOICE_ACTIVE}},
               u"TS Poly to MonoA");
    EXPECT_TRUE(type(u"PatchAutomator").HasGuiPart());
    EXPECT_TRUE(type(u"PatchAutomator").GuiPins().empty());
    // With no Audio element, the type has no DSP part.
    EXPECT_FALSE(type(u"PatchAutomator").HasDspPart());
}

TEST(BuiltinDescriptions, ContainerXReadsTheAudioSectionBetweenCharacterData)
{
    const Module_Info& containerX = type(u"ContainerX");
    // GUI pins carry PF_GUI on top of their own flags. Both "Controls on Parent" pins are kept, as
    // ids 0 and 2.
    expectPins(containerX.GuiPins(),
               {{0, u"Controls on Parent", DT_BOOL, OUT, PF_GUI | PF_MINIMISED},
                {1, u"Controls on Module", DT_BOOL, IN, PF_GUI | PF_NO_AUTOMATION},
                {2, u"Controls on Parent", DT_BOOL, IN, PF_GUI},
                {3, u"Ignore Program Change", DT_BOOL, IN, PF_GUI | PF_NO_AUTOMATION}},
               u"ContainerX");
    // The container's own plugs are private and minimised.
    constexpr int32_t OWN_PLUG = PF_PRIVATE | PF_MINIMISED;
    // The XML comment inside the section yields no pin, so the plugs take ids 1 to 3 right after
    // the spare pin.
    expectPins(containerX.DspPins(),
               {{0, u"Spare", DT_VOLTS, IN,
                 PF_AUTO_RENAME | PF_AUTO_DUPLICATE | PF_CONTAINER_IO | PF_NONLINEAR_AUDIO_INPUT},
                {1, u"Polyphony", DT_ENUM, IN, OWN_PLUG},
                {2, u"MIDI Automation", DT_BOOL, IN, OWN_PLUG},
                {3, u"Show Controls", DT_ENUM, IN, OWN_PLUG}},
               u"ContainerX");
    // Defaults and metadata keep their text, including "range 1,128".
    EXPECT_EQ(containerX.DspPinDescriptionById(1)->DefaultText(), u"6");
    EXPECT_EQ(containerX.DspPinDescriptionById(1)->MetadataText(), u"range 1,128");
    EXPECT_EQ(containerX.DspPinDescriptionById(3)->MetadataText(), u"Off,On Panel,On Module");
    // No DSP routine: the section describes pins, and the type's DSP part makes no module.
    EXPECT_EQ(CreateModule(*registryWithAllTexts().FindModuleInfo(u"ContainerX")), nullptr);
}

TEST(ModuleFactory, RoutineAndDescriptionGiveTheSameTypeInEitherOrder)
{
    ModuleFactory routineFirst;
    // Returns 0 whether the description is already known or not.
    EXPECT_EQ(routineFirst.RegisterSdkFactory(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier",
                                              &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
              0);
    routineFirst.RegisterDescriptionXml(patchPointsDescription);

    ModuleFactory descriptionFirst;
    descriptionFirst.RegisterDescriptionXml(patchPointsDescription);
    EXPECT_EQ(descriptionFirst.RegisterSdkFactory(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier",
                                                  &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
              0);

    // Both orders must end with the same SDK type, carrying the description's flags and name and
    // making objects through the routine.
    for (ModuleFactory* registry : {&routineFirst, &descriptionFirst})
    {
        const Module_Info* type = registry->FindModuleInfo(u"TS PatchCableChangeNotifier");
        ASSERT_NE(type, nullptr);
        EXPECT_NE(dynamic_cast<const Module_Info3_internal*>(type), nullptr);
        EXPECT_EQ(type->TypeFlags(), 0x2180);
        EXPECT_EQ(type->Name(), u"Patch Cable Notifier");
        ASSERT_EQ(type->GuiPins().size(), 1u);
        // Reaches the type's only pin, a GUI pin.
        EXPECT_EQ(type->PinDescriptionAt(0)->Datatype(), DT_BLOB);
        // madeTag reports the subtype the test object was made for, which shows the registered
        // routine was the one called.
        EXPECT_EQ(madeTag(registry->CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier")),
                  vexa::MP_SUBTYPE_GUI);
    }
    // Every test object made above must have been destroyed by this point.
    EXPECT_EQ(TestSdkObject::alive, 0);
}

TEST(ModuleFactory, CreateSdkObjectRefusesUnknownIdsAndMissingParts)
{
    ModuleFactory registry;
    registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, cpuMeterDescription,
                               &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"Not Registered"), nullptr);
    // Only a GUI routine was registered, so the controller and DSP subtypes give null even for a
    // known id.
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_CONTROLLER, u"TS CPU Meter"), nullptr);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"TS CPU Meter"), nullptr);
    EXPECT_EQ(madeTag(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS CPU Meter")), vexa::MP_SUBTYPE_GUI);
    // A built-in SDK type without a DSP part routine makes no engine module.
    EXPECT_EQ(CreateModule(*registry.FindModuleInfo(u"TS CPU Meter")), nullptr);
}

TEST(ModuleFactory, DescriptionAndRoutineInOneCallKeepsATakenId)
{
    ModuleFactory registry;
    // A classic type takes the id first.
    registry.RegisterModule(std::make_unique<Module_Info>(u"TS CPU Meter", 0, 0, nullptr, nullptr, 0x100));
    // The call still returns 0, but the classic type stays in place and gains neither the SDK
    // description nor the routine.
    EXPECT_EQ(registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, cpuMeterDescription,
                                         &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
              0);
    EXPECT_EQ(dynamic_cast<const Module_Info3_base*>(registry.FindModuleInfo(u"TS CPU Meter")), nullptr);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS CPU Meter"), nullptr);
    // Unparsable text also returns 0 and adds no description, so only the classic type is counted.
    EXPECT_EQ(
        registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, "<broken", &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
        0);
    EXPECT_EQ(registry.Descriptions().size(), 1u);
}

} // namespace builtin_descriptions_test
