#include "engine/voices/ug_container.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/master/oversampler_io.h"
#include "engine/master/testing/built_master.h"
#include "engine/master/testing/voice_test_types.h"
#include "engine/master/ug_oversampler.h"
#include "engine/master/ug_vst_io.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/parameters/testing/byte_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/voices/patch_cable_list.h"
#include "engine/voices/voice_mute.h"
#include "registry/module_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// A polyphonic container (Id 2) with per-key gate, pitch and velocity parameters, a polyphonic
// allocation mode and the given modules and lines.
std::string PolyphonicContainer(std::string_view attributes, std::string_view modules, std::string_view lines)
{
    std::string text = "<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\" Polyphonic=\"1\" ";
    text += attributes;
    text += "><PatchManager><Parameters>"
            "<Parameter DataType=\"22\" Handle=\"100\" ContainerHandle=\"2\" HostControl=\"6\" "
            "isPolyphonic=\"1\" "
            "isPolyphonicGate=\"1\" VoiceCount=\"128\" PatchCount=\"1\"/>"
            "<Parameter DataType=\"22\" Handle=\"101\" ContainerHandle=\"2\" HostControl=\"7\" "
            "isPolyphonic=\"1\" "
            "VoiceCount=\"128\" PatchCount=\"1\"/>"
            "<Parameter DataType=\"22\" Handle=\"102\" ContainerHandle=\"2\" HostControl=\"8\" "
            "isPolyphonic=\"1\" "
            "VoiceCount=\"128\" PatchCount=\"1\"/>"
            "<Parameter DataType=\"24\" Handle=\"103\" ContainerHandle=\"2\" HostControl=\"14\" "
            "PatchCount=\"1\"/>"
            "</Parameters></PatchManager><Modules>";
    text += modules;
    text += "</Modules><Lines>";
    text += lines;
    text += "</Lines></Module>";
    return text;
}

// A voice source (10) feeding a shared sink (11).
std::string SourceIntoSink(std::string_view attributes)
{
    return PatchDocument(PolyphonicContainer(
        attributes, ModuleElement("Test Voice Source", 10) + ModuleElement("Test Audio Sink", 11),
        LineElement(10, 4, 11, 0)));
}

struct Built
{
    explicit Built(const std::string& document, const MasterSettings& settings = {},
                   const std::function<void(FakeShellDsp&)>& prepare = {})
        : master((RegisterVoiceTestTypes(), document), settings, prepare)
    {
    }
    ug_container* Container(int32_t handle) { return dynamic_cast<ug_container*>(master.Module(handle)); }
    void Run(int32_t blocks, int32_t frames)
    {
        for (int32_t i = 0; i < blocks; ++i)
            master.Process(frames, {}, {});
    }
    BuiltMaster master;
};

bool hasType(const ug_base* module, std::u16string_view id)
{
    return module && module->moduleInfo && module->moduleInfo->Id() == id;
}

int countOfType(const ug_container& container, std::u16string_view id)
{
    int count = 0;
    container.ForEachModule([&](ug_base* module) { count += hasType(module, id) ? 1 : 0; });
    return count;
}

// The module a plug's first connection leads to.
ug_base* fedModule(const UPlug* plug)
{
    return plug && !plug->connections.empty() ? plug->connections.front()->owner : nullptr;
}

// The shared "Float Adder2" that alone feeds `sink`'s input, or null.
ug_base* adderInFrontOf(const ug_base& sink)
{
    ug_base* adder = sink.plugs[0]->connections.size() == 1 ? fedModule(sink.plugs[0]) : nullptr;
    return hasType(adder, u"Float Adder2") ? adder : nullptr;
}

// The module feeding each input of `adder`, in plug order (null for an unconnected one).
std::vector<ug_base*> adderSources(const ug_base& adder)
{
    std::vector<ug_base*> sources;
    for (UPlug* plug : adder.plugs)
    {
        if (plug->direction == DIR_IN)
            sources.push_back(fedModule(plug));
    }
    return sources;
}

TestVoiceSource* sourceOfVoice(const Voice& voice)
{
    for (ug_base* module : voice.modules)
    {
        if (auto* source = dynamic_cast<TestVoiceSource*>(module))
            return source;
    }
    return nullptr;
}
} // namespace

TEST(Container, PolyphonicContainerDefaultsToSixVoicesAndAReserveOfThree)
{
    Built built(SourceIntoSink(""));
    ug_container* container = built.Container(2);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->IsPolyphonic());
    EXPECT_EQ(container->Polyphony(), 6);
    EXPECT_EQ(container->VoiceReserve(), 3);
    EXPECT_EQ(container->voices.size(), 1u + 6 + 3)
        << "the shared part and one voice per polyphony and reserve";
}

TEST(Container, PersistentValuesOverrideTheDocumentsVoiceCounts)
{
    Built built(SourceIntoSink("VoiceCount=\"8\" VoiceReserveCount=\"2\""), {},
                [](FakeShellDsp& shell)
                {
                    const int32_t polyphony = 500; // capped at 128
                    const int32_t reserve = 1;
                    shell.SetPersistentValue(2, HC_POLYPHONY,
                                             ByteView(reinterpret_cast<const uint8_t*>(&polyphony), 4));
                    shell.SetPersistentValue(2, HC_RESERVE_VOICES,
                                             ByteView(reinterpret_cast<const uint8_t*>(&reserve), 4));
                });
    ug_container* container = built.Container(2);
    EXPECT_EQ(container->Polyphony(), 128);
    EXPECT_EQ(container->VoiceReserve(), 1);
    EXPECT_EQ(container->voices.size(), 1u + 128 + 1);
}

TEST(Container, PolyphonyAndReserveZeroStillGiveVoiceOne)
{
    Built built(SourceIntoSink("VoiceCount=\"0\" VoiceReserveCount=\"0\""));
    ug_container* container = built.Container(2);
    ASSERT_EQ(container->voices.size(), 2u);
    EXPECT_NE(sourceOfVoice(*container->voices[1]), nullptr) << "the polyphonic modules moved into voice 1";
    EXPECT_EQ(sourceOfVoice(*container->voices[0]), nullptr);
}

TEST(Container, VoicesAreSummedIntoASharedInputThroughAnAdder)
{
    Built built(SourceIntoSink("VoiceCount=\"3\" VoiceReserveCount=\"0\""));
    ug_container* container = built.Container(2);
    ASSERT_EQ(container->voices.size(), 4u);
    ug_base* adder = adderInFrontOf(*built.master.Module(11));
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(adder->flags & (module_flags::kLeadsToEnd | module_flags::kPolyphonicAggregator),
              module_flags::kLeadsToEnd | module_flags::kPolyphonicAggregator);
    EXPECT_EQ(adder->flags & module_flags::kPolyphonic, 0) << "the adder is shared";

    // Each voice reaches the adder through its voice mute.
    const std::vector<ug_base*> voiceInputs = adderSources(*adder);
    ASSERT_EQ(voiceInputs.size(), 3u) << "one adder input per voice";
    for (size_t i = 0; i < 3; ++i)
    {
        ug_base* feeding = voiceInputs[i];
        ASSERT_NE(feeding, nullptr);
        EXPECT_EQ(feeding->voice, static_cast<int32_t>(i + 1));
        ASSERT_TRUE(hasType(feeding, u"TS Voice Mute"));
        EXPECT_EQ(feeding->flags & (module_flags::kVoiceMute | module_flags::kPolyphonic),
                  module_flags::kVoiceMute | module_flags::kPolyphonic);
        EXPECT_NE(dynamic_cast<TestVoiceSource*>(fedModule(feeding->plugs[0])), nullptr)
            << "its voice's source";
    }
    // Every voice has its own monitor, fed by its source.
    EXPECT_EQ(countOfType(*container, u"VoiceMonitor"), 3);
}

TEST(Container, AnAdderTypeInputTakesTheVoicesWithoutAnotherAdder)
{
    Built built(PatchDocument(PolyphonicContainer("VoiceCount=\"2\" VoiceReserveCount=\"0\"",
                                                  ModuleElement("Test Voice Source", 10) +
                                                      ModuleElement("Voice Combiner", 12) +
                                                      ModuleElement("Test Audio Sink", 11),
                                                  LineElement(10, 4, 12, 1) + LineElement(12, 0, 11, 0))));
    ug_container* container = built.Container(2);
    EXPECT_EQ(countOfType(*container, u"Float Adder2"), 0);
    EXPECT_EQ(countOfType(*container, u"TS Voice Mute"), 2) << "only the mutes";
    ug_base* combiner = built.master.Module(12);
    int inputs = 0;
    for (UPlug* plug : combiner->plugs)
        inputs += plug->direction == DIR_IN && !plug->connections.empty() ? 1 : 0;
    EXPECT_EQ(inputs, 2) << "each voice gets an input of its own";
}

TEST(Container, PatchCablesBecomeFeedbackDelaysOfTheirDatatype)
{
    // Two audio modules in a loop-free chain X -> Y and two float modules F -> G; the cables close
    // loops (so the pairs stay): two from Y's audio output, one from G's float output. The last
    // cables name a plug that does not exist, an input as source and a module that does not exist.
    PatchCableList cables;
    cables.Append(21, 1, 20, 0);
    cables.Append(21, 1, 20, 1);
    cables.Append(31, 1, 30, 0);
    cables.Append(21, 9, 20, 0);
    cables.Append(20, 0, 21, 0);
    cables.Append(77, 1, 20, 0);
    const std::string value = cables.ToXml();

    const std::string document = PatchDocument(
        "<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\"><PatchManager><Parameters>"
        "<Parameter DataType=\"28\" Handle=\"100\" HostControl=\"49\" PatchCount=\"1\"/>"
        "</Parameters></PatchManager><Modules>" +
        ModuleElement("Test Audio 2x1", 20) + ModuleElement("Test Audio 1x1", 21) +
        ModuleElement("Test Float 1x1", 30) + ModuleElement("Test Float 1x1", 31) + "</Modules><Lines>" +
        LineElement(20, 2, 21, 0) + LineElement(30, 1, 31, 0) + "</Lines></Module>");
    Built built(document, {},
                [&value](FakeShellDsp& shell)
                {
                    shell.SetPersistentValue(
                        -1, HC_PATCH_CABLES,
                        ByteView(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
                });
    ug_container* container = built.Container(2);
    // Both halves of a pair are of the pair's type.
    EXPECT_EQ(countOfType(*container, u"Feedback Delay"), 2 * 2);
    EXPECT_EQ(countOfType(*container, u"TS Feedback Delay - Float"), 2 * 1);
    EXPECT_EQ(countOfType(*container, u"TS Feedback Delay - Int"), 0);

    // The pairs' receiving halves feed the cables' targets.
    for (int32_t pin : {0, 1})
        EXPECT_TRUE(
            hasType(fedModule(built.master.Module(20)->plugs[static_cast<size_t>(pin)]), u"Feedback Delay"));
    EXPECT_TRUE(hasType(fedModule(built.master.Module(30)->plugs[0]), u"TS Feedback Delay - Float"));
}

TEST(Container, NoConnectionPassesThroughAContainersOwnPlugs)
{
    // Host input 0 -> a module inside -> host output 0.
    Built built(PatchDocument(FirstContainer(1, 1, false, false, ModuleElement("Test Audio 1x1", 10),
                                             LineElement(3, 0, 10, 0) + LineElement(10, 1, 3, 1))));
    ug_container* container = built.Container(2);
    for (size_t i = 3; i < container->plugs.size(); ++i)
        EXPECT_TRUE(container->plugs[i]->connections.empty()) << "container plug " << i;
    ug_base* inside = built.master.Module(10);
    EXPECT_EQ(fedModule(inside->plugs[1]), built.master.Master().PluginOutput());
    EXPECT_EQ(inside->plugs[0]->connections.front()->owner, built.master.Master().PluginInput());
}

TEST(Container, PrimingResumesOneVoicePerTickOverACycleOf253Ticks)
{
    Built built(SourceIntoSink("VoiceCount=\"2\" VoiceReserveCount=\"0\""), {.blockSize = 32});
    ug_container* container = built.Container(2);
    built.Run(8, 32); // the monitors release and reset the voices as built
    ASSERT_EQ(container->voices[1]->state, voice_state::kSuspended);
    ASSERT_EQ(container->voices[2]->state, voice_state::kSuspended);

    container->PrimeNextVoice(); // voice 0: the shared part is never suspended
    EXPECT_EQ(container->voices[1]->state, voice_state::kSuspended);
    container->PrimeNextVoice();
    EXPECT_EQ(container->voices[1]->state, voice_state::kPlaying);
    EXPECT_EQ(container->voices[1]->key, -1);
    EXPECT_EQ(container->voices[1]->releaseTime, 0) << "a primed voice is neither held nor a victim";
    EXPECT_EQ(container->voices[2]->state, voice_state::kSuspended);
    container->PrimeNextVoice();
    EXPECT_EQ(container->voices[2]->state, voice_state::kPlaying);

    // The rest of the cycle resumes nothing; the next cycle starts again at voice 0.
    container->voices[1]->Suspend();
    for (int tick = 3; tick < 253; ++tick)
        container->PrimeNextVoice();
    EXPECT_EQ(container->voices[1]->state, voice_state::kSuspended);
    container->PrimeNextVoice();
    container->PrimeNextVoice();
    EXPECT_EQ(container->voices[1]->state, voice_state::kPlaying);

    // A mode without priming resumes nothing.
    container->voices[1]->Suspend();
    container->allocationMode = voice_mode::kNoPriming;
    for (int tick = 0; tick < 253; ++tick)
        container->PrimeNextVoice();
    EXPECT_EQ(container->voices[1]->state, voice_state::kSuspended);
}

// Notes played through the per-key gate and velocity parameters of a voice source into a shared
// sink, at block boundaries; the sink's samples are recorded by clock.
class NotesTest : public ::testing::Test
{
protected:
    static constexpr int32_t kBlock = 32;

    // The voice source into the shared sink, directly or through "TS Poly to Mono" (12).
    void Build(std::string_view attributes, bool throughPolyToMono = false)
    {
        BuildDocument(throughPolyToMono ? PatchDocument(PolyphonicContainer(
                                              attributes,
                                              ModuleElement("Test Voice Source", 10) +
                                                  ModuleElement("TS Poly to Mono", 12) +
                                                  ModuleElement("Test Audio Sink", 11),
                                              LineElement(10, 4, 12, 2) + LineElement(12, 0, 11, 0)))
                                        : SourceIntoSink(attributes));
    }
    // `document` holds the polyphonic container (2) with the voice source (10) and the sink (11).
    void BuildDocument(const std::string& document)
    {
        built = std::make_unique<Built>(document, MasterSettings{.blockSize = kBlock});
        container = built->Container(2);
        auto* manager = dynamic_cast<DspPatchManager*>(container->PatchManager());
        ASSERT_NE(manager, nullptr);
        gate = manager->FindParameterByHandle(100);
        velocity = manager->FindParameterByHandle(102);
        ASSERT_NE(gate, nullptr);
        ASSERT_NE(velocity, nullptr);
        auto* sink = dynamic_cast<TestModule*>(built->master.Module(11));
        sink->onProcess = [this](TestModule& module, int32_t position, int32_t count)
        {
            for (int32_t i = 0; i < count; ++i)
                heard[module.clock + i] = module.plugs[0]->SampleBlock()->samples[position + i];
        };
        // The voices as built run once, fall silent and are freed by their monitors.
        Run(8);
        for (size_t i = 1; i < container->voices.size(); ++i)
            ASSERT_EQ(container->voices[i]->state, voice_state::kSuspended) << "voice " << i;
    }
    int64_t Play(int32_t key, float level, float gateValue)
    {
        const int64_t now = built->master.Master().SampleClock();
        if (gateValue > 0.0f)
            velocity->SetValueAt(now, key, &level, sizeof level, false);
        gate->SetValueAt(now, key, &gateValue, sizeof gateValue, false);
        return now;
    }
    void Run(int32_t blocks) { built->Run(blocks, kBlock); }
    Voice* VoiceOf(int32_t key)
    {
        for (size_t i = 1; i < container->voices.size(); ++i)
        {
            if (container->voices[i]->key == key && container->voices[i]->state == voice_state::kPlaying)
                return container->voices[i];
        }
        return nullptr;
    }

    std::unique_ptr<Built> built;
    ug_container* container = nullptr;
    dsp_patch_parameter_base* gate = nullptr;
    dsp_patch_parameter_base* velocity = nullptr;
    std::map<int64_t, float> heard;
};

TEST(VoiceExit, AVoiceHeardOnlyThroughAVoiceSplitterIsFreedOnceSilent)
{
    std::string splitter = "<Module Type=\"VoiceSplitter\" Id=\"12\"><Plugs>";
    for (int i = 0; i < 4; ++i)
        splitter += "<Plug Direction=\"1\" Datatype=\"5\"/>";
    splitter += "</Plugs></Module>";
    Built built(PatchDocument(PolyphonicContainer(
                    "VoiceCount=\"4\" VoiceReserveCount=\"0\"",
                    ModuleElement("Test Voice Source", 10) + splitter + ModuleElement("Test Audio Sink", 11),
                    LineElement(10, 4, 12, 0) + LineElement(12, 1, 11, 0) + LineElement(12, 2, 11, 0))),
                MasterSettings{.blockSize = 32});
    ug_container* container = built.Container(2);
    ASSERT_NE(container, nullptr);
    ASSERT_GT(container->voices.size(), 1u);
    // The voices as built run once and fall silent; their monitors free them.
    built.Run(8, 32);
    for (size_t i = 1; i < container->voices.size(); ++i)
        EXPECT_EQ(container->voices[i]->state, voice_state::kSuspended) << "voice " << i;
}

TEST_F(NotesTest, TwoOverlappingNotesPlayOnTwoVoicesAndANoteOffReleasesOnlyItsVoice)
{
    Build("VoiceCount=\"4\" VoiceReserveCount=\"0\"");
    const int64_t firstOn = Play(60, 0.25f, 1.0f);
    Run(4);
    const int64_t secondOn = Play(64, 0.5f, 1.0f);
    Run(4);

    Voice* first = VoiceOf(60);
    Voice* second = VoiceOf(64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    TestVoiceSource* firstSource = sourceOfVoice(*first);
    TestVoiceSource* secondSource = sourceOfVoice(*second);
    // Each voice got the values of its key: gate, pitch (volts, 5 at key 69), velocity, active.
    EXPECT_EQ(firstSource->Last(0), 1.0f);
    EXPECT_FLOAT_EQ(firstSource->Last(1), 5.0f - 9.0f / 12.0f);
    EXPECT_EQ(firstSource->Last(2), 0.25f);
    EXPECT_EQ(firstSource->Last(3), 1.0f);
    EXPECT_EQ(secondSource->Last(0), 1.0f);
    EXPECT_FLOAT_EQ(secondSource->Last(1), 5.0f - 5.0f / 12.0f);
    EXPECT_EQ(secondSource->Last(2), 0.5f);
    // The shared sink hears the first voice, then both.
    EXPECT_EQ(heard.at(firstOn + 1), 0.25f);
    EXPECT_EQ(heard.at(secondOn + 1), 0.75f);

    // The released voice falls silent, is released by its monitor (its voice mute fades the
    // silence for 20 ms) and reset; the other plays on.
    const int64_t firstOff = Play(60, 0.0f, 0.0f);
    Run(40);
    EXPECT_EQ(first->state, voice_state::kSuspended) << "released, silent, and reset by its monitor";
    EXPECT_EQ(firstSource->Last(0), 0.0f);
    EXPECT_EQ(firstSource->Last(3), 0.0f) << "its Voice/Active fell to 0";
    EXPECT_EQ(second->state, voice_state::kPlaying);
    EXPECT_EQ(second->releaseTime, kKeyHeld);
    EXPECT_EQ(secondSource->Last(0), 1.0f);
    EXPECT_EQ(secondSource->Last(3), 1.0f);
    EXPECT_EQ(heard.at(firstOff + 1), 0.5f);
    EXPECT_EQ(heard.rbegin()->second, 0.5f);
}

TEST_F(NotesTest, AStolenVoiceFadesOutOverTwentyMilliseconds)
{
    // Two voices sound; a third note steals the quieter one (a reserve voice plays the new note).
    Build("VoiceCount=\"2\" VoiceReserveCount=\"1\"");
    ASSERT_EQ(countOfType(*container, u"TS Voice Mute"), 3) << "one per voice";
    Play(60, 0.25f, 1.0f);
    Play(64, 0.5f, 1.0f);
    Run(400); // both voices older than 0.2 s, their loudness reported
    Voice* quiet = VoiceOf(60);
    ASSERT_NE(quiet, nullptr);

    const int64_t steal = Play(67, 0.125f, 1.0f);
    EXPECT_EQ(quiet->state, voice_state::kReleased);
    EXPECT_EQ(quiet->active, 0.0f) << "a free voice took the note: the victim fades slowly";
    Run(40);

    // The victim's 0.25 fades along the 960-sample curve under the other two voices.
    std::vector<float> curve(961);
    VoiceMute::FillCurve(curve.data(), 960);
    for (int32_t k = 0; k < 960; k += 40)
        EXPECT_NEAR(heard.at(steal + k), 0.625f + 0.25f * curve[static_cast<size_t>(959 - k)], 1e-6f) << k;
    EXPECT_EQ(heard.at(steal + 960), 0.625f);
    EXPECT_EQ(heard.rbegin()->second, 0.625f);
    EXPECT_EQ(quiet->state, voice_state::kSuspended) << "silent after its fade, the victim is reset";
}

TEST_F(NotesTest, PolyToMonoPlaysTheLatestVoiceStillActiveNotTheSum)
{
    Build("VoiceCount=\"4\" VoiceReserveCount=\"0\"", true);
    // Each voice has its own companion, and the module an input per voice.
    EXPECT_EQ(countOfType(*container, u"TS Poly to MonoA"), 4);
    ug_base* mono = built->master.Module(12);
    ASSERT_NE(mono, nullptr);
    int inputs = 0;
    for (UPlug* plug : mono->plugs)
        inputs +=
            plug->direction == DIR_IN && plug->datatype == DT_VOLTS && !plug->connections.empty() ? 1 : 0;
    EXPECT_EQ(inputs, 4);

    const int64_t firstOn = Play(60, 0.25f, 1.0f);
    Run(4);
    const int64_t secondOn = Play(64, 0.5f, 1.0f);
    Run(4);
    EXPECT_EQ(heard.at(firstOn + kBlock), 0.25f);
    EXPECT_EQ(heard.at(secondOn + kBlock), 0.5f) << "the newer voice alone";

    // Once the newer voice is no longer active, the older one is heard again.
    const int64_t secondOff = Play(64, 0.0f, 0.0f);
    Run(40);
    EXPECT_GT(heard.rbegin()->first, secondOff);
    EXPECT_EQ(heard.rbegin()->second, 0.25f);
}

TEST(Container, AutomatorMidiReachesTheSettersOfNestedContainersDirectly)
{
    // Container 2 has a patch manager, so an automator; container 4 inside it has none. Each has a
    // routing setter whose MIDI input must be fed by the automator.
    const std::string document = PatchDocument(
        "<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\"><PatchManager><Parameters/>"
        "</PatchManager><Modules><Module Type=\"Container\" Id=\"4\" ExpandInline=\"0\"><Modules>" +
        ModuleElement("Test Audio 1x1", 10) + "</Modules></Module></Modules></Module>");
    Built built(document);
    ug_container* outer = built.Container(2);
    ug_container* inner = built.Container(4);
    ug_base* automator = outer->PatchAutomator();
    ASSERT_NE(automator, nullptr);
    UPlug* automatorMidi = automator->PlugAt(3);

    for (ug_container* container : {outer, inner})
    {
        ug_base* setter = container->PatchParameterSetter();
        ASSERT_NE(setter, nullptr);
        ASSERT_EQ(setter->plugs[0]->connections.size(), 1u);
        EXPECT_EQ(setter->plugs[0]->connections.front(), automatorMidi);
    }
    // The inner container carried the MIDI through its first module with tied plugs (here its
    // default setter, so no "IO Mod" was needed) and a MIDI plug of its own, which the build
    // bypassed.
    EXPECT_EQ(countOfType(*inner, u"IO Mod"), 0);
    UPlug* carried = inner->plugs.back();
    EXPECT_EQ(carried->datatype, DT_MIDI);
    EXPECT_EQ(carried->direction, DIR_IN);
    EXPECT_TRUE(carried->connections.empty());
}

TEST(Container, WithoutATiedModuleAnIoModCarriesTheAutomatorMidi)
{
    const std::string document = PatchDocument(
        "<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\"><PatchManager><Parameters/>"
        "</PatchManager><Modules><Module Type=\"Container\" Id=\"4\" ExpandInline=\"0\"><Modules>" +
        ModuleElement("Test MIDI 1x1", 10) + "</Modules></Module></Modules></Module>");
    Built built(document);
    ug_container* inner = built.Container(4);
    EXPECT_EQ(countOfType(*inner, u"IO Mod"), 1);
    ug_base* setter = inner->PatchParameterSetter();
    ASSERT_EQ(setter->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(setter->plugs[0]->connections.front(), built.Container(2)->PatchAutomator()->PlugAt(3));
}

namespace
{
// The modules with `handle` anywhere inside `voice` (descending into containers).
std::vector<ug_base*> modulesInVoice(const Voice& voice, int32_t handle)
{
    std::vector<ug_base*> all;
    for (ug_base* module : voice.modules)
    {
        if (auto* nested = dynamic_cast<ug_container*>(module))
            nested->CollectModules(all);
        all.push_back(module);
    }
    std::vector<ug_base*> found;
    for (ug_base* module : all)
    {
        if (module->handle == handle)
            found.push_back(module);
    }
    return found;
}

float floatInput(const ug_base* module)
{
    return *static_cast<const float*>(module->plugs[0]->valuePointer);
}
} // namespace

TEST(Container, EveryVoiceGetsItsOwnCopyOfADefaultedPolyphonicModuleAndItsDefault)
{
    // A polyphonic module (12) with an unconnected input, directly in the polyphonic container or
    // inside a container nested there that is not expanded inline (20). Every voice must run its own
    // copy (a nested container is cloned whole), and every copy must receive the default.
    const std::string defaulted = ModuleElement("Test Voice Float", 12, "<Plug Idx=\"0\" Default=\"3.5\"/>");
    const std::string nested = "<Module Type=\"Container\" Id=\"20\" ExpandInline=\"0\"><Modules>" +
                               defaulted + "</Modules></Module>";
    for (const std::string& inside : {defaulted, nested})
    {
        SCOPED_TRACE(inside == nested ? "nested" : "direct");
        Built built(PatchDocument(PolyphonicContainer("VoiceCount=\"3\" VoiceReserveCount=\"0\"",
                                                      ModuleElement("Test Voice Source", 10) + inside, "")));
        ug_container* container = built.Container(2);
        ASSERT_EQ(container->voices.size(), 4u);
        built.Run(4, 96);
        EXPECT_TRUE(modulesInVoice(*container->voices[0], 12).empty()) << "nothing shared";
        std::vector<ug_base*> seen;
        for (size_t v = 1; v < container->voices.size(); ++v)
        {
            const std::vector<ug_base*> copies = modulesInVoice(*container->voices[v], 12);
            ASSERT_EQ(copies.size(), 1u) << "voice " << v;
            EXPECT_EQ(copies[0]->voice, static_cast<int32_t>(v));
            EXPECT_EQ(floatInput(copies[0]), 3.5f) << "voice " << v;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), copies[0]), 0) << "a copy of its own";
            seen.push_back(copies[0]);
        }
    }
}

TEST(Container, VoicesOfANestedContainerReachASharedInputThroughTheirOwnVoiceMutes)
{
    // Container 20 (not inline) inside the polyphonic container carries the voice source (10)
    // through a per-voice module (12) out to a shared sink (11).
    auto plug = [](int direction, std::string_view tie) {
        return "<Plug Direction=\"" + std::to_string(direction) + "\" Datatype=\"5\"" + std::string(tie) +
               "/>";
    };
    const std::string nested = "<Module Type=\"Container\" Id=\"20\" ExpandInline=\"0\"><Plugs>" +
                               plug(DIR_IN, "") + plug(DIR_OUT, "") +
                               "</Plugs><Modules><Module Type=\"IO Mod\" Id=\"23\"><Plugs>" +
                               plug(DIR_OUT, " TiedTo=\"20\" TiedToPinIdx=\"3\"") +
                               plug(DIR_IN, " TiedTo=\"20\" TiedToPinIdx=\"4\"") + "</Plugs></Module>" +
                               ModuleElement("Test Voice Float", 12) + "</Modules><Lines>" +
                               LineElement(23, 0, 12, 1) + LineElement(12, 2, 23, 1) + "</Lines></Module>";
    Built built(PatchDocument(PolyphonicContainer("VoiceCount=\"3\" VoiceReserveCount=\"0\"",
                                                  ModuleElement("Test Voice Source", 10) + nested +
                                                      ModuleElement("Test Audio Sink", 11),
                                                  LineElement(10, 4, 20, 3) + LineElement(20, 4, 11, 0))));
    ug_container* container = built.Container(2);
    ASSERT_EQ(container->voices.size(), 4u);
    ug_base* adder = adderInFrontOf(*built.master.Module(11));
    ASSERT_NE(adder, nullptr);
    const std::vector<ug_base*> feeding = adderSources(*adder);
    ASSERT_EQ(feeding.size(), 3u) << "one adder input per voice";
    for (size_t v = 1; v <= 3; ++v)
    {
        ug_base* mute = feeding[v - 1];
        ASSERT_TRUE(hasType(mute, u"TS Voice Mute"));
        EXPECT_EQ(mute->voice, static_cast<int32_t>(v));
        const std::vector<ug_base*> copies = modulesInVoice(*container->voices[v], 12);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(fedModule(mute->plugs[0]), copies[0]) << "voice " << v << " is muted on its own";
        EXPECT_EQ(fedModule(copies[0]->plugs[1]), sourceOfVoice(*container->voices[v])) << "fed by its voice";
    }
    EXPECT_EQ(countOfType(*container, u"VoiceMonitor"), 3) << "each voice is told when it falls silent";
}

namespace
{
// An "Oversample" container (20, factor 2, filter 7) for a polyphonic container: its input feeds
// `modules` through IO Mod 23 plug 0, which delivers the container's output on plug 1.
std::string OversampledInVoices(std::string_view modules, std::string_view lines)
{
    return "<Module Type=\"Container\" Id=\"20\" ExpandInline=\"0\" Oversample=\"2\" OversampleFilter=\"7\">"
           "<Plugs><Plug Direction=\"0\" Datatype=\"5\"/><Plug Direction=\"1\" Datatype=\"5\"/></Plugs>"
           "<Modules><Module Type=\"IO Mod\" Id=\"23\"><Plugs>"
           "<Plug Direction=\"1\" Datatype=\"5\" TiedTo=\"20\" TiedToPinIdx=\"3\"/>"
           "<Plug Direction=\"0\" Datatype=\"5\" TiedTo=\"20\" TiedToPinIdx=\"4\"/></Plugs></Module>" +
           std::string(modules) + "</Modules><Lines>" + std::string(lines) + "</Lines></Module>";
}

// The voice source (10) through the oversampled container into the shared sink (11).
std::string SourceThroughOversampledIntoSink(std::string_view attributes, std::string_view modules,
                                             std::string_view lines)
{
    return PatchDocument(PolyphonicContainer(attributes,
                                             ModuleElement("Test Voice Source", 10) +
                                                 OversampledInVoices(modules, lines) +
                                                 ModuleElement("Test Audio Sink", 11),
                                             LineElement(10, 4, 20, 3) + LineElement(20, 4, 11, 0)));
}

ug_oversampler* oversamplerIn(const Voice& voice)
{
    for (ug_base* module : voice.modules)
    {
        if (auto* oversampler = dynamic_cast<ug_oversampler*>(module))
            return oversampler;
    }
    return nullptr;
}

// The module with `handle` inside `oversampler`'s inner container, or null.
ug_base* innerModule(ug_oversampler& oversampler, int32_t handle)
{
    std::vector<ug_base*> inside;
    oversampler.InnerContainer()->CollectModules(inside);
    for (ug_base* module : inside)
    {
        if (module->handle == handle)
            return module;
    }
    return nullptr;
}
} // namespace

TEST(Container, AnOversampledContainerInsideVoicesRunsACopyOfItsInnerPatchPerVoice)
{
    // "Test Audio 1x1" (12) is polyphonic only because the voice reaches its non-linear input
    // through the oversampler's "in".
    Built built(SourceThroughOversampledIntoSink("VoiceCount=\"3\" VoiceReserveCount=\"0\"",
                                                 ModuleElement("Test Audio 1x1", 12),
                                                 LineElement(23, 0, 12, 0) + LineElement(12, 1, 23, 1)));
    ug_container* container = built.Container(2);
    ASSERT_EQ(container->voices.size(), 4u);
    EXPECT_EQ(oversamplerIn(*container->voices[0]), nullptr) << "nothing of it is shared";
    ug_base* adder = adderInFrontOf(*built.master.Module(11));
    ASSERT_NE(adder, nullptr);
    const std::vector<ug_base*> feeding = adderSources(*adder);
    ASSERT_EQ(feeding.size(), 3u) << "one adder input per voice";

    std::vector<ug_base*> seen;
    for (size_t v = 1; v <= 3; ++v)
    {
        SCOPED_TRACE("voice " + std::to_string(v));
        ug_oversampler* oversampler = oversamplerIn(*container->voices[v]);
        ASSERT_NE(oversampler, nullptr);
        EXPECT_EQ(oversampler->voice, static_cast<int32_t>(v));
        EXPECT_EQ(oversampler->InnerContainer()->audioMaster, oversampler);
        // Its input is fed by its own voice, its output muted on its own.
        ASSERT_EQ(oversampler->plugs[0]->connections.size(), 1u);
        EXPECT_EQ(oversampler->plugs[0]->connections.front()->owner, sourceOfVoice(*container->voices[v]));
        ug_base* mute = feeding[v - 1];
        ASSERT_TRUE(hasType(mute, u"TS Voice Mute"));
        EXPECT_EQ(fedModule(mute->plugs[0]), oversampler);
        // Inside, its own copy of the module, between its own "in" and "out".
        ug_base* copy = innerModule(*oversampler, 12);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->flags & module_flags::kPolyphonic, 0);
        EXPECT_EQ(copy->voice, static_cast<int32_t>(v));
        EXPECT_EQ(copy->audioMaster, oversampler);
        EXPECT_EQ(fedModule(copy->plugs[0]), oversampler->In());
        EXPECT_EQ(fedModule(copy->plugs[1]), oversampler->Out());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), copy), 0) << "a copy of its own";
        seen.push_back(copy);
    }
    EXPECT_EQ(countOfType(*container, u"VoiceMonitor"), 3) << "each voice is told when it falls silent";
}

namespace
{
// The amplitude of the sine of `hertz` in `heard` over `count` samples from `from` (48 kHz).
double amplitudeAt(const std::map<int64_t, float>& heard, int64_t from, int32_t count, double hertz)
{
    double re = 0.0;
    double im = 0.0;
    for (int32_t n = 0; n < count; ++n)
    {
        const double phase = 2.0 * std::numbers::pi * hertz * static_cast<double>(n) / 48000.0;
        const double sample = heard.at(from + n);
        re += sample * std::cos(phase);
        im += sample * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / count;
}
} // namespace

TEST_F(NotesTest, EachVoiceOfAnOversampledOscillatorSoundsAtItsOwnPitch)
{
    // Inside the oversampled container each voice's signal s sets the pitch of a sine oscillator
    // (12) and its level (Multiply, 13): s = 0.5 (5 V) is 440 Hz, 0.6 (6 V) 880 Hz. A shared
    // oscillator would take the voices' sum (11 V, far above the host's band) instead.
    BuildDocument(SourceThroughOversampledIntoSink(
        "VoiceCount=\"3\" VoiceReserveCount=\"0\"",
        ModuleElement("Oscillator", 12, "<Plug Idx=\"2\" Default=\"0\"/>") + ModuleElement("Multiply", 13),
        LineElement(23, 0, 12, 0) + LineElement(23, 0, 13, 0) + LineElement(12, 3, 13, 1) +
            LineElement(13, 2, 23, 1)));
    Play(60, 0.5f, 1.0f);
    Play(64, 0.6f, 1.0f);
    Run(200);
    ASSERT_NE(VoiceOf(60), nullptr);
    ASSERT_NE(VoiceOf(64), nullptr);
    ASSERT_NE(VoiceOf(60), VoiceOf(64));

    const int64_t from = heard.rbegin()->first - 4800;
    const double low = amplitudeAt(heard, from, 4800, 440.0);
    const double high = amplitudeAt(heard, from, 4800, 880.0);
    EXPECT_GT(low, 0.1);
    EXPECT_NEAR(high / low, 0.6 / 0.5, 0.02) << "each voice at its own pitch and level";
    // The sum holds nothing else of note.
    EXPECT_LT(amplitudeAt(heard, from, 4800, 660.0), 0.01 * low);
}

TEST(Container, SetpSelectsTheProgramAndSetcTheAutomatorsChannel)
{
    // A container with a two-program parameter; its automator and MIDI automator output are the
    // runtime's own.
    Built built(
        PatchDocument("<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\"><PatchManager Program=\"0\">"
                      "<Parameters><Parameter DataType=\"24\" Handle=\"100\" PatchCount=\"2\">"
                      "<patch-list>3 7</patch-list></Parameter></Parameters></PatchManager>"
                      "<Modules/></Module>"));
    ug_container* container = built.Container(2);
    auto* manager = dynamic_cast<DspPatchManager*>(container->PatchManager());
    ASSERT_NE(manager, nullptr);
    dsp_patch_parameter_base* parameter = manager->FindParameterByHandle(100);
    ASSERT_NE(parameter, nullptr);

    auto send = [&](int32_t id, int32_t value)
    {
        std::vector<uint8_t> payload(4);
        std::memcpy(payload.data(), &value, 4);
        PayloadStream stream(std::move(payload));
        container->HandleGuiMessage(id, stream);
    };
    send(que_msg_id::setp, 1);
    EXPECT_EQ(manager->GetProgramNumber(), 1);
    EXPECT_EQ(parameter->GetValueText(parameter->CurrentPatch(), 0), "7");

    send(que_msg_id::setc, 5);
    auto* automator = dynamic_cast<ug_midi_device*>(container->PatchAutomator());
    ASSERT_NE(automator, nullptr);
    EXPECT_EQ(automator->channel, 5);
}

TEST(Container, BoundaryOutputsNothingReadsShareOneBlockAndTheSignalStillPasses)
{
    // Input 0 through a "Level Adj" at half to output 0; output 1 is fed by nothing inside.
    BuiltMaster built(PatchDocument(
        FirstContainer(1, 2, false, false, ModuleElement("Level Adj", 10, "<Plug Idx=\"1\" Default=\"5\"/>"),
                       LineElement(3, 0, 10, 0) + LineElement(10, 2, 3, 1))));
    ug_base* container = built.Module(2);
    ug_base* ioMod = built.Module(3);
    ug_base* level = built.Module(10);
    ASSERT_TRUE(container && ioMod && level);

    // Joined straight, the IO Mod's output (the container's input) and the container's outputs are
    // read by nothing and show one block; what is read keeps its own.
    USampBlock* unread = ioMod->PlugAt(0)->SampleBlock();
    ASSERT_NE(unread, nullptr);
    EXPECT_TRUE(ioMod->PlugAt(0)->connections.empty());
    EXPECT_EQ(container->PlugAt(4)->SampleBlock(), unread);
    EXPECT_EQ(container->PlugAt(5)->SampleBlock(), unread);
    EXPECT_NE(level->PlugAt(2)->SampleBlock(), unread);
    EXPECT_FALSE(level->PlugAt(2)->connections.empty());

    std::vector<float> in(96), out0(96, 1.0f), out1(96, 1.0f);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = static_cast<float>(n % 7) * 0.125f - 0.25f;
    for (int block = 0; block < 3; ++block)
        built.Process(96, {in.data()}, {out0.data(), out1.data()});
    for (size_t n = 0; n < in.size(); ++n)
    {
        ASSERT_EQ(out0[n], in[n] * 0.5f) << n;
        ASSERT_EQ(out1[n], 0.0f) << n;
    }
}
