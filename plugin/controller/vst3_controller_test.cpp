#include "plugin/controller/vst3_controller.h"

#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "platform/testing/temp_folder.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"
#include "plugin/protocol/controller_state_chunk.h"
#include "plugin/protocol/processor_state_chunk.h"
#include "plugin/protocol/program_numbers.h"
#include "plugin/protocol/testing/connection_test_support.h"
#include "vst/host/component_handler.h"
#include "vst/host/host_context.h"
#include "vst/host_application_base.h"
#include "vst/host_message.h"
#include "vst/memory_stream.h"
#include "vst/text.h"
#include "vst/vst2_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

// This file's names stay its own when the tests are compiled together in one unit.
namespace vst3_controller_test
{

namespace
{
using namespace controller_testing;
using namespace vst3;
using namespace std::chrono_literals;

// Five parameters: only the three with an Index are host parameters, and their tags are those
// indexes. Level is private, so its edits go only to the DSP side. Tilt's range runs from 2 down
// to -2, which makes it the inverted case. Handle 5 is the program host control that the
// program-change tests read back.
const std::string kParameters =
    "<Parameter Handle='1' Module='10' Name='Level' Private='1'><patch-list>0.5</patch-list></Parameter>"
    "<Parameter Handle='2' Module='10' ModuleParamId='1' Name='Gain' Index='0' RangeMaximum='4'/>"
    "<Parameter Handle='3' Module='11' Name='Mode' Index='1' ValueType='8' MetaData='Multi,Mono'/>"
    "<Parameter Handle='4' Module='12' Name='Tilt' Index='2' RangeMinimum='2' RangeMaximum='-2'>"
    "<patch-list>2</patch-list></Parameter>"
    "<Parameter Handle='5' Module='13' Name='Program' HostControl='3' Private='1' ValueType='8'/>";

// Host tags of the document's parameters, taken from their Index attributes; they are not the
// handles.
constexpr ParamID kGain = 0, kMode = 1, kTilt = 2;

// The processor's end of the connection: records what the controller sends, and sends to it.
class FakeProcessor final : public connection_testing::BinaryMessageRecorder
{
public:
    // What the message thread of a processor does: one connection message with the bytes.
    static void send(IConnectionPoint& controller, const RawBytes& bytes)
    {
        // adopt takes the message's single reference, so it goes away once the controller has read
        // it.
        auto message = Ptr<HostMessage>::adopt(new HostMessage);
        message->setMessageID("BinaryMessage");
        message->getAttributes()->setBinary("MyData", bytes.data(), static_cast<uint32>(bytes.size()));
        controller.notify(message.get());
    }

    // Splits all the bytes recorded so far into messages, so each call sees the whole history, not
    // just what came since the last call.
    std::vector<Message> received() { return splitMessages(Received()); }
};

// A component handler that says it is the VST 2.4 wrapper.
class FakeWrapper final : public RefCounted,
                          public IComponentHandler,
                          public IVst3ToVst2Wrapper,
                          public IStupidWrapper
{
public:
    // Answers only the component handler and wrapper interfaces. The blocking calls below are
    // counted but can't be reached by a query.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (findInterface<IComponentHandler, IVst3ToVst2Wrapper>(this, iid, obj))
        {
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        // Every performEdit is kept in order, so tests can check both the tag and the normalised
        // value that reached the host.
        edits.emplace_back(id, value);
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
    // blocks and unblocks count how often the controller holds off the wrapper's parameter writes
    // and lets them through again; a preset load by the user should give one of each.
    void discardAndBlockParameterChanges() override { ++blocks; }
    void unblockParameterChanges() override { ++unblocks; }

    std::vector<std::pair<ParamID, ParamValue>> edits;
    int blocks = 0;
    int unblocks = 0;
};

// The controller with presets of the test's choosing.
class TestController final : public VST3Controller
{
public:
    using VST3Controller::VST3Controller;
    // Replaces the preset list the base holds, so a test decides how many programs exist and what
    // they are called.
    void SetPresets(std::vector<PresetInfo> presets) { presets_ = std::move(presets); }
};

// The plug-in folder of every controller here. Its factory preset folder stays empty: the files of
// the presets a test hands the controller lie beside it, where no scan lists them.
const std::string& pluginFolder()
{
    // Function-local statics make one temporary folder for the whole process, created on first use
    // and shared by every controller here.
    static const platform::testing_support::TempFolder folder;
    static const std::string path = []
    {
        std::filesystem::create_directories(folder.path() + "/vst2FactoryPresets");
        std::filesystem::create_directories(folder.path() + "/handed");
        return folder.path() + "/";
    }();
    return path;
}

// The parameter document, a switch that turns wrapper mode on or off for each controller, and the
// shared plug-in folder.
ControllerEnvironment environment(bool wrapped)
{
    ControllerEnvironment e = documentEnvironment(parameterDocument(kParameters));
    e.isVst2Wrapped = [wrapped] { return wrapped; };
    e.pluginFolder = decodeUtf8(pluginFolder());
    return e;
}

// Presets named prefix + i, each with a file that sets nothing (a program is loaded only from a file
// that reads).
std::vector<PresetInfo> presets(int count, const std::string& prefix = "Preset ")
{
    std::vector<PresetInfo> list;
    for (int i = 0; i < count; ++i)
    {
        const std::string file = prefix + std::to_string(i) + ".xmlpreset";
        // Each call writes or rewrites the file, so repeated presets() calls with the same prefix
        // leave the same files.
        std::ofstream(pluginFolder() + "handed/" + file) << "<Preset/>";
        // The "../handed/" path climbs out of the empty factory folder into its sibling, so the
        // files load when selected but no scan adds them to the list.
        list.push_back({prefix + std::to_string(i), "", "../handed/" + file, static_cast<uint64_t>(i), {}});
    }
    return list;
}

// The return code is ignored: for an index the controller refuses, info stays zeroed and the title
// comes back empty.
std::u16string title(IEditController& c, int32 index)
{
    ParameterInfo info{};
    c.getParameterInfo(index, info);
    return std::u16string(textView(info.title));
}

// Pumps the host's run loop until `done` or a generous limit.
bool pumpUntil(host::HostContext& context, const std::function<bool()>& done)
{
    // The 5 s limit turns a tick that never comes into a failed assertion instead of a hung run.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        // Sleep first, then pump, so the controller's timers (35 ms for its tick) have come due
        // when the host context runs them.
        std::this_thread::sleep_for(2ms);
        context.pump();
    }
    return true;
}

class Vst3ControllerTest : public ::testing::Test
{
protected:
    void make(bool wrapped, int presetCount = 0)
    {
        // make replaces the controller without terminating the old one, so tests that call it
        // twice terminate in between.
        controller = Ptr<TestController>::adopt(new TestController(environment(wrapped)));
        controller->SetPresets(presets(presetCount));
        // The host context goes in as the host application, which makes the controller tick on
        // this context's run loop, driven by pumpUntil.
        controller->initialize(static_cast<IHostApplication*>(context.get()));
    }
    void TearDown() override
    {
        if (controller)
        {
            // terminate stops the tick and leaves the run loop before the context, a fixture
            // member, is destroyed.
            controller->terminate();
        }
    }

    auto lockedValue(int32_t handle)
    {
        // The controller's tick may be writing values on another thread; the GUI lock is what
        // keeps host calls and ticks apart.
        auto lock = TimerManager::Instance().LockGui();
        return valueOf<float>(controller->GetParameterValue(handle));
    }

    Ptr<host::HostContext> context = Ptr<host::HostContext>::adopt(new host::HostContext);
    Ptr<TestController> controller;
};

TEST_F(Vst3ControllerTest, HostSeesDocumentParametersProgramAndMidiControllers)
{
    // Under the VST 2.4 wrapper the program-change parameter comes after the document's; a VST3
    // host lists the preset files itself and has none.
    make(true, 3);
    ParameterInfo info{};
    // 3 document parameters, 1 program-change parameter and 130 MIDI controller parameters.
    ASSERT_EQ(controller->getParameterCount(), 3 + 1 + 130);
    ASSERT_EQ(controller->getParameterInfo(3, info), kResultOk);
    EXPECT_EQ(info.id, 9999u);
    EXPECT_EQ(info.flags, 0x8001);
    EXPECT_EQ(info.stepCount, 2); // three programs: 0, 0.5, 1
    // Terminated here because the next make drops this controller.
    controller->terminate();

    make(false, 3);
    ASSERT_EQ(controller->getParameterCount(), 3 + 130);
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_FALSE(info.flags & ParameterInfo::kIsProgramChange) << info.id;
    }
    ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, kGain);
    EXPECT_EQ(std::u16string(textView(info.title)), u"Gain");
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(info.unitId, 0);
    ASSERT_EQ(controller->getParameterInfo(1, info), kResultOk);
    // Mode's two list entries, Multi and Mono, give one step.
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    EXPECT_EQ(info.stepCount, 1);
    ASSERT_EQ(controller->getParameterInfo(3, info), kResultOk);
    EXPECT_EQ(info.id, 10000u);
    EXPECT_EQ(title(*controller.get(), 3), u"MIDI CC    0");
    EXPECT_EQ(title(*controller.get(), 3 + 127), u"MIDI CC  127");
    ASSERT_EQ(controller->getParameterInfo(3 + 129, info), kResultOk);
    EXPECT_EQ(info.id, 10129u);
    // One past the 133 parameters, and -1, are both refused.
    EXPECT_EQ(controller->getParameterInfo(3 + 130, info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);

    // A VST3 host lists the user presets from its own folder: the unit has no program list.
    void* face = nullptr;
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid, &face), kResultOk);
    // queryInterface added a reference; adopt makes sure it is released.
    auto units = Ptr<IUnitInfo>::adopt(static_cast<IUnitInfo*>(face));
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.programListId, kNoProgramListId);
    EXPECT_EQ(units->getProgramListCount(), 0);
    ProgramListInfo list{};
    EXPECT_EQ(units->getProgramListInfo(0, list), kResultFalse);
    String128 name{};
    EXPECT_EQ(units->getProgramName(0, 0, name), kResultFalse);
    ASSERT_EQ(controller->queryInterface(IMidiMapping::iid, &face), kResultOk);
    // Gives back the reference queryInterface added for IMidiMapping.
    static_cast<IMidiMapping*>(face)->release();
    EXPECT_EQ(controller->createView(kEditorViewType), nullptr); // no editor joined
}

TEST_F(Vst3ControllerTest, TheEditorViewComesFromTheMakerForTheEditorNameOnly)
{
    make(false, 12);
    // Static so the lambda can stay captureless and convert to the plain function pointer
    // EditorViewMaker expects.
    static VST3Controller* askedBy = nullptr;
    VST3Controller::SetEditorViewMaker(
        [](VST3Controller& c) -> IPlugView*
        {
            askedBy = &c;
            return nullptr;
        });
    EXPECT_EQ(controller->createView("other"), nullptr);
    EXPECT_EQ(askedBy, nullptr);
    EXPECT_EQ(controller->createView(nullptr), nullptr);
    controller->createView(kEditorViewType);
    EXPECT_EQ(askedBy, static_cast<VST3Controller*>(controller.get()));
    // The maker is shared by every controller, so it is cleared here to keep later tests without
    // an editor.
    VST3Controller::SetEditorViewMaker(nullptr);
}

TEST_F(Vst3ControllerTest, UnderTheWrapperTheProgramListIsOffered)
{
    make(true, 12);
    auto wrapper = Ptr<FakeWrapper>::adopt(new FakeWrapper);
    controller->setComponentHandler(wrapper.get());
    ASSERT_EQ(controller->getParameterCount(), 3 + 1 + 130);
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(3, info), kResultOk);
    EXPECT_EQ(info.id, 9999u);
    // The wrapper selects program p with p / step count: the last program is 1.0.
    EXPECT_EQ(info.stepCount, 11);
    EXPECT_EQ(info.flags, 0x8001);
    EXPECT_EQ(info.unitId, 0);
    controller->getParameterInfo(0, info);
    // Under the wrapper a document parameter gets unit -1 and the program parameter unit 0;
    // without the wrapper, Gain had unit 0.
    EXPECT_EQ(info.unitId, -1);

    void* face = nullptr;
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid, &face), kResultOk);
    auto units = Ptr<IUnitInfo>::adopt(static_cast<IUnitInfo*>(face));
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.programListId, 0);
    EXPECT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 12);
    EXPECT_EQ(units->getProgramListInfo(1, list), kResultFalse);
    String128 name{};
    ASSERT_EQ(units->getProgramName(0, 11, name), kResultOk);
    EXPECT_EQ(std::u16string(textView(name)), u"Preset 11");
    EXPECT_EQ(units->getProgramName(0, 12, name), kResultFalse);
}

TEST_F(Vst3ControllerTest, ProgramNamesReachTheHostCutTo23Characters)
{
    // Built by hand instead of with make, because this preset's name is 30 'n' characters.
    controller = Ptr<TestController>::adopt(new TestController(environment(true)));
    controller->SetPresets(presets(1, std::string(30, 'n')));
    controller->initialize(static_cast<IHostApplication*>(context.get()));
    String128 name;
    // Filling with 'x' first means a missing terminator or extra characters would show in the text
    // read back.
    std::fill(std::begin(name), std::end(name), u'x');
    ASSERT_EQ(controller->getProgramName(0, 0, name), kResultOk);
    EXPECT_EQ(std::u16string(textView(name)), std::u16string(23, u'n'));
}

TEST_F(Vst3ControllerTest, ProgramChangeSelectsPresetsByPositionOrIndex)
{
    make(true, 12);
    // Looks up the handle the controller made for ProgramName; handle 5 is the document's Program.
    const int32_t name = controller->FindParameterHandle(-1, -5); // ProgramName, made here
    auto programValue = [&] { return valueOf<int32_t>(controller->GetParameterValue(5)); };
    // The value read back is the program's own: it names the program loaded.
    controller->setParamNormalized(9999, 0.5); // 11 x 0.5 + 0.5 = 6
    // The program parameter's own value is the program's index, so getParamNormalized then answers
    // 6 / 11.
    EXPECT_EQ(programValue(), 6);
    EXPECT_EQ(textOf(controller->GetParameterValue(name)), u"Preset 6");
    EXPECT_NEAR(controller->getParamNormalized(9999), 6.0 / 11.0, 1e-6);
    // A value above 1 is taken as a program index, not as a normalised position.
    controller->setParamNormalized(9999, 3.0); // an index
    EXPECT_EQ(programValue(), 3);
    EXPECT_NEAR(controller->getParamNormalized(9999), 3.0 / 11.0, 1e-6);
    // Index 12 is past the last of the twelve programs, so the program stays at 3.
    controller->setParamNormalized(9999, 12.0); // past the list: nothing
    EXPECT_EQ(programValue(), 3);
    EXPECT_NEAR(controller->getParamNormalized(9999), 3.0 / 11.0, 1e-6);
}

TEST_F(Vst3ControllerTest, ProgramChangeWithoutPresetsSelectsNothing)
{
    make(true, 0);
    controller->setParamNormalized(9999, 0.5);
    // With no presets no value selects anything, and Program keeps its initial 0.
    EXPECT_EQ(valueOf<int32_t>(controller->GetParameterValue(5)), 0);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(9999), 0.0); // range 0 to 0
}

TEST_F(Vst3ControllerTest, InvertedRangeIsTurnedRoundAtTheHostBoundary)
{
    make(false);
    // Plain 2 is the range's minimum, which is 0 before inversion and 1 - 0 = 1.0 once flipped at
    // the host boundary.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kTilt), 1.0); // plain 2, the range's minimum
    controller->setParamNormalized(kTilt, 0.25);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kTilt), 0.25);
    // 0.25 flipped is 0.75 of the span from 2 to -2, so the plain value is 2 + 0.75 x (-4) = -1.
    EXPECT_FLOAT_EQ(valueOf<float>(controller->GetParameterValue(4)), -1.0f);
    EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(kTilt, 1.0), 2.0);
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kTilt, -2.0), 0.0);
    String128 text{};
    controller->getParamStringByValue(kTilt, 1.0, text);
    EXPECT_EQ(std::u16string(textView(text)), u"2.000000");
    std::u16string typed = u"-2";
    ParamValue x = -1;
    controller->getParamValueByString(kTilt, typed.data(), x);
    EXPECT_DOUBLE_EQ(x, 0.0);

    // Tags nobody has.
    EXPECT_EQ(controller->getParamNormalized(4242), 0.0);
    EXPECT_EQ(controller->normalizedParamToPlain(4242, 0.5), 0.0);
    controller->getParamStringByValue(4242, 0.5, text);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(controller->setParamNormalized(4242, 0.5), kResultFalse);
    x = 0.5;
    EXPECT_EQ(controller->getParamValueByString(4242, typed.data(), x), kResultFalse);
    EXPECT_EQ(x, 0.5);
}

TEST_F(Vst3ControllerTest, ParameterInfoGivesTheDocumentsDefaultWhateverTheValueNow)
{
    make(false);
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(2, info), kResultOk);
    ASSERT_EQ(info.id, kTilt);
    // The default is the document's patch-list value of 2, flipped like any other value, and it
    // stays the same after a later edit.
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 1.0); // plain 2 of 2 to -2
    controller->setParamNormalized(kTilt, 0.25);
    ASSERT_EQ(controller->getParameterInfo(2, info), kResultOk);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 1.0);
    ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk); // Gain: the document gives no value
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.0);
}

TEST_F(Vst3ControllerTest, MidiControllersMapToTheirParameters)
{
    make(false);
    ParamID id = 0;
    // Channel 9 maps the same as channel 0. Only bus 0 and controller numbers 0 to 129 are mapped.
    ASSERT_EQ(controller->getMidiControllerAssignment(0, 9, 129, id), kResultOk);
    EXPECT_EQ(id, 10129u);
    ASSERT_EQ(controller->getMidiControllerAssignment(0, 0, 7, id), kResultOk);
    EXPECT_EQ(id, 10007u);
    EXPECT_EQ(controller->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);
    EXPECT_EQ(controller->getMidiControllerAssignment(0, 0, -1, id), kResultFalse);
    EXPECT_EQ(controller->getMidiControllerAssignment(1, 0, 7, id), kResultFalse);
    controller->setParamNormalized(10007, 0.75);
    // MIDI controller parameters keep the value the host sets, as it was given.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(10007), 0.75);
}

TEST_F(Vst3ControllerTest, ValuesFlowBothWaysOnTheHostsRunLoop)
{
    make(false);
    auto handler = Ptr<host::ComponentHandler>::adopt(new host::ComponentHandler);
    auto processor = Ptr<FakeProcessor>::adopt(new FakeProcessor);
    controller->setComponentHandler(handler.get());
    controller->connect(processor.get());
    RecordingObserver observer;
    controller->RegisterParameterObserver(&observer);

    // An edit on the panel: a private value goes to the DSP side with the next tick...
    const RawBytes level = rawValue(0.25f);
    // Level (handle 1) is private, so nothing goes to the host; the value goes out in the next
    // tick's message to the processor.
    controller->SetParameterField({level.data(), 4}, 1, FT_VALUE, 0);
    ASSERT_TRUE(pumpUntil(*context.get(), [&] { return !processor->received().empty(); }));
    const std::vector<Message> sent = processor->received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].handle, 1);
    EXPECT_EQ(sent[0].id, que_msg_id::ppc);
    // ... a host-visible one to the host at once.
    const RawBytes gain = rawValue(1.0f);
    // Gain is a host parameter: 1.0 of 0 to 4 reaches the handler straight away as 0.25, without
    // waiting for a tick.
    controller->SetParameterField({gain.data(), 4}, 2, FT_VALUE, 0);
    const auto edits = handler->takeEdits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, kGain);
    EXPECT_DOUBLE_EQ(edits[0].second, 0.25);

    // Values moved inside the patch come back through the processor's messages.
    observer.changes.clear();
    // The processor moves Gain to 3. The controller applies it on a later tick, and
    // getParamNormalized then answers 3 / 4 = 0.75.
    FakeProcessor::send(
        *controller.get(),
        queMessage(2, que_msg_id::ppc,
                   (Bytes() << uint8_t{0} << int32_t{0} << int32_t{0} << 3.0f << int32_t{-1}).bytes));
    // After this message the handler's restart flags should carry kLatencyChanged.
    FakeProcessor::send(*controller.get(), queMessage(-4, que_msg_id::ltnc, {}));
    ASSERT_TRUE(pumpUntil(*context.get(), [&] { return !observer.changes.empty(); }));
    EXPECT_FLOAT_EQ(valueOf<float>(controller->GetParameterValue(2)), 3.0f);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kGain), 0.75);
    EXPECT_EQ(observer.changes[0].handle, 2);
    EXPECT_TRUE(handler->takeEdits().empty()); // the host is not told
    EXPECT_EQ(handler->restartFlags() & kLatencyChanged, kLatencyChanged);
    // Values that come from the processor are neither echoed back to it nor reported to the host
    // as edits.
    EXPECT_EQ(processor->received().size(), 1u); // nor is the DSP side, again
    controller->UnregisterParameterObserver(&observer);
    controller->disconnect(processor.get());
}

#if defined(TS_HOST_RUN_LOOP_TIMERS) // elsewhere the platform's own timers run, never the host's
TEST_F(Vst3ControllerTest, TerminateLeavesTheHostsRunLoop)
{
    make(false);
    // The one timer is the controller's tick, which goes on the host's run loop at initialize.
    EXPECT_EQ(context->timerCount(), 1u);
    controller->terminate();
    EXPECT_EQ(context->timerCount(), 0u);
    // Released here so TearDown finds no controller to terminate a second time.
    controller = {};
}
#endif

// The preset text that sets Gain (0 to 4) to 3, in a state chunk whose byte count is `count`.
std::string gainChunk(uint32_t count, const std::string& text = "<Preset><Param id='2' val='3'/></Preset>")
{
    // Writes the byte count as four little-endian bytes ahead of the text; the 40-character
    // default text gives 0x28, 0, 0, 0.
    const char header[4] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
                            static_cast<char>((count >> 16) & 0xFF), static_cast<char>((count >> 24) & 0xFF)};
    return std::string(header, 4) + text;
}

TEST_F(Vst3ControllerTest, ComponentStateIsReadAsTheProcessorReadsIt)
{
    const std::string text = "<Preset><Param id='2' val='3'/></Preset>";
    const auto size = static_cast<uint32_t>(text.size());
    struct Case
    {
        const char* what;
        std::string chunk;
        double gain; // normalised afterwards
        tresult result;
    } cases[] = {
        {"the chunk as the processor writes it", gainChunk(size), 0.75, kResultOk},
        {"a stream that ends early gives the shorter text", gainChunk(size + 100), 0.75, kResultOk},
        {"a count no preset can have is refused", gainChunk(0x7fffffff), 0.0, kResultFalse},
        {"a torn byte count", gainChunk(size).substr(0, 2), 0.0, kResultFalse},
        {"a text that does not parse", gainChunk(size, "<Preset><Param id='2' val='3'></Preset>"), 0.0,
         kResultFalse},
        {"an empty chunk", gainChunk(0, ""), 0.0, kResultFalse},
        {"a count of 0 before a state", gainChunk(0), 0.0, kResultFalse},
        {"another root", gainChunk(38, "<Other><Param id='2' val='3'/></Other>"), 0.0, kResultFalse},
    };
    for (const Case& c : cases)
    {
        if (controller)
        {
            controller->terminate();
        }
        make(false);
        auto wrapper = Ptr<FakeWrapper>::adopt(new FakeWrapper);
        controller->setComponentHandler(wrapper.get());
        // Each case gets a new controller, so Gain starts at its 0 and a refused chunk shows as
        // 0.0 afterwards.
        auto state = Ptr<MemoryStream>::adopt(new MemoryStream(c.chunk));
        EXPECT_EQ(controller->setComponentState(state.get()), c.result) << c.what;
        // Exact comparison: 3 of 0 to 4 comes to exactly 0.75.
        EXPECT_EQ(controller->getParamNormalized(kGain), c.gain) << c.what;
        // The processor holds the values already: nothing goes back, host writes are not held off.
        EXPECT_TRUE(wrapper->edits.empty()) << c.what;
        EXPECT_EQ(wrapper->blocks, 0) << c.what;
    }
    // A null stream is refused with kInvalidArgument, not kResultFalse.
    EXPECT_EQ(controller->setComponentState(nullptr), kInvalidArgument);
}

// A chunk that is no state leaves the program shown as it was, whatever kind of text it holds.
TEST_F(Vst3ControllerTest, AComponentStateThatIsNoStateLeavesTheProgramShown)
{
    const std::string notStates[] = {"<Other/>", "<Foo><Bar val='1'/></Foo>", "garbage", "", "<Preset"};
    for (const std::string& text : notStates)
    {
        make(true, 3);
        // Three programs are 2 steps, so 0.5 selects program 1, and it reads back as 1 / 2.
        controller->setParamNormalized(9999, 0.5);
        ASSERT_DOUBLE_EQ(controller->getParamNormalized(9999), 0.5);
        auto state =
            Ptr<MemoryStream>::adopt(new MemoryStream(gainChunk(static_cast<uint32_t>(text.size()), text)));
        EXPECT_EQ(controller->setComponentState(state.get()), kResultFalse) << text;
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(9999), 0.5) << text;
        controller->terminate();
        // Terminated and released before the next make, so each text starts from a fresh
        // controller.
        controller.reset();
    }
}

TEST_F(Vst3ControllerTest, PresetFromTheUserHoldsOffTheWrappersParameterWritesMeanwhile)
{
    make(true);
    auto wrapper = Ptr<FakeWrapper>::adopt(new FakeWrapper);
    controller->setComponentHandler(wrapper.get());
    {
        auto lock = TimerManager::Instance().LockGui();
        // true marks a preset that comes from the user, which the controller passes on to the
        // host, holding off the wrapper's writes while it loads.
        controller->LoadPresetState("<Preset><Param id='2' val='3'/></Preset>", true);
    }
    EXPECT_EQ(wrapper->blocks, 1);
    EXPECT_EQ(wrapper->unblocks, 1);
    ASSERT_EQ(wrapper->edits.size(), 1u);
    // Gain 3 of 0 to 4 is reported as 0.75, the only edit made.
    EXPECT_EQ(wrapper->edits[0], std::make_pair(kGain, 0.75));
}

#if defined(_WIN32)
// Counts its ticks, and those that arrive on another thread than the one that made it.
class ThreadRecorder final : public TimerClient
{
public:
    // Leaves every timer before the counters go, so no tick arrives during destruction.
    ~ThreadRecorder() override { LeaveAllTimers(); }
    bool OnTimer() override
    {
        // maker_ is the thread that built the recorder, which is also the one that initialised the
        // controller and now pumps.
        if (std::this_thread::get_id() != maker_)
            ++elsewhere;
        ++ticks;
        return true;
    }
    std::atomic<int> ticks{0};
    std::atomic<int> elsewhere{0};

private:
    const std::thread::id maker_ = std::this_thread::get_id();
};

// Windows hosts offer no run loop; the timers tick on the host's GUI thread, the one that
// initialised the controller, as it runs its messages, with no editor open.
TEST_F(Vst3ControllerTest, TimersTickOnTheInitialisingThreadWithNoEditorOpen)
{
    make(false);
    ThreadRecorder recorder;
    recorder.StartTimer(10);
    // Ticks arrive only while this thread pumps its messages.
    ASSERT_TRUE(pumpUntil(*context.get(), [&] { return recorder.ticks >= 3; }));
    recorder.StopTimer();
    EXPECT_EQ(recorder.elsewhere, 0);
}
#else
// Waits until `done` while the controller ticks on its own thread.
bool waitUntil(const std::function<bool()>& done)
{
    // Unlike pumpUntil nothing is pumped here; the controller's own timer thread does the ticking.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Checks that the calls it hears never overlap.
class OverlapProbe final : public vexa::IMpParameterObserver
{
public:
    // The probe isn't reference-counted: addRef and release return 1, and it lives on the stack.
    int32_t queryInterface(const vexa::MpGuid&, void** out) override
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t parameterChanged(int32_t, int32_t, int32_t, const void*, int32_t) override
    {
        // exchange sets the flag and gives back the old value; a true old value means a second
        // call came in before the first one ended.
        if (inside.exchange(true))
        {
            overlaps = true;
        }
        // The pause widens the window in which an overlapping call would be caught.
        std::this_thread::sleep_for(50us);
        inside = false;
        ++calls;
        return 0;
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> overlaps{false};
    std::atomic<int> calls{0};
};

TEST(Vst3ControllerWithoutRunLoopTest, OwnTimerThreadTicksNeverOverlapHostCalls)
{
    // A host application that offers no run loop, so the controller ticks on a timer thread of its
    // own.
    auto context = Ptr<HostApplication>::adopt(new HostApplication(u"no run loop"));
    auto controller = Ptr<TestController>::adopt(new TestController(environment(false)));
    controller->initialize(static_cast<IHostApplication*>(context.get()));
    OverlapProbe probe;
    {
        auto lock = TimerManager::Instance().LockGui();
        // Registered under the GUI lock, as the timer thread may be ticking already.
        controller->RegisterParameterObserver(&probe);
    }
    // A message thread sends DSP values while the host's thread sets other values.
    constexpr int kMessages = 200;
    std::thread messages(
        [&]
        {
            for (int i = 1; i <= kMessages; ++i)
            {
                FakeProcessor::send(*controller.get(),
                                    queMessage(2, que_msg_id::ppc,
                                               (Bytes() << uint8_t{0} << int32_t{0} << int32_t{0}
                                                        << static_cast<float>(i) << int32_t{-1})
                                                   .bytes));
                std::this_thread::sleep_for(100us);
            }
        });
    for (int i = 0; i < 300; ++i)
    {
        // Host-thread calls that change Mode alternate with the ticks that apply the message
        // thread's Gain values.
        controller->setParamNormalized(kMode, (i % 2) ? 1.0 : 0.0);
        std::this_thread::sleep_for(100us);
    }
    messages.join();
    EXPECT_TRUE(waitUntil(
        [&]
        {
            auto lock = TimerManager::Instance().LockGui();
            // Waiting for the value 200 shows that the last message got through; overlaps shows
            // whether any tick ran during a host call.
            return valueOf<float>(controller->GetParameterValue(2)) == static_cast<float>(kMessages);
        }));
    EXPECT_GT(probe.calls, 0);
    EXPECT_FALSE(probe.overlaps);
    {
        auto lock = TimerManager::Instance().LockGui();
        controller->UnregisterParameterObserver(&probe);
    }
    controller->terminate();
}
#endif

} // namespace

TEST_F(Vst3ControllerTest, TheVst24HostsProgramListNamesThePresetFilesAndSelectingOneLoadsIt)
{
    platform::testing_support::TempFolder folder;
    ControllerEnvironment e = environment(true);
    e.userPresetFolder = folder.path() + "/";
    // Each preset is written by a separate controller that is never initialised, using the same
    // user preset folder.
    for (const auto& [name, gain] : {std::pair{"Quiet", "0.5"}, std::pair{"Loud", "3"}})
    {
        auto writer = Ptr<TestController>::adopt(new TestController(e));
        ASSERT_TRUE(writer->SaveNativePreset(e.userPresetFolder + name + ".vstpreset", name,
                                             std::string("<?xml version=\"1.0\" ?><Preset name=\"") + name +
                                                 "\"><Param id=\"2\" val=\"" + gain + "\"/></Preset>"));
    }
    // The list is read from the folder when the controller is constructed; it names Loud before
    // Quiet, not in the order they were written.
    controller = Ptr<TestController>::adopt(new TestController(e)); // scans on construction
    controller->initialize(static_cast<IHostApplication*>(context.get()));
    auto handler = Ptr<host::ComponentHandler>::adopt(new host::ComponentHandler);
    controller->setComponentHandler(handler.get());

    ProgramListInfo list{};
    ASSERT_EQ(controller->getProgramListInfo(0, list), kResultOk);
    ASSERT_EQ(list.programCount, 2);
    String128 name{};
    ASSERT_EQ(controller->getProgramName(0, 0, name), kResultOk);
    EXPECT_EQ(std::u16string(textView(name)), u"Loud");
    ASSERT_EQ(controller->getProgramName(0, 1, name), kResultOk);
    EXPECT_EQ(std::u16string(textView(name)), u"Quiet");

    // Program 1 of 2 is the normalised value 1 / step count.
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(3, info), kResultOk);
    // Two programs give one step: 0.0 selects Loud and 1.0 selects Quiet.
    ASSERT_EQ(info.stepCount, 1);
    controller->setParamNormalized(9999, 1.0);
    // Quiet sets Gain to 0.5.
    EXPECT_FLOAT_EQ(lockedValue(2), 0.5f);
    controller->setParamNormalized(9999, 0.0);
    EXPECT_FLOAT_EQ(lockedValue(2), 3.0f);
    // The loaded value reaches the host as an edit of Gain (plain 3 of 0 to 4).
    const auto edits = handler->takeEdits();
    EXPECT_NE(std::find(edits.begin(), edits.end(), std::pair<ParamID, ParamValue>{kGain, 0.75}),
              edits.end());
}

// The program a preset file the user loads is reaches the host as the program parameter's value,
// which the host reads on the steps the parameter declares, also after the list has grown.
TEST_F(Vst3ControllerTest, AProgramTheUserLoadsReachesTheHostOnTheParametersStepsAfterARescan)
{
    platform::testing_support::TempFolder folder;
    // A document without a Program parameter of its own: the controller serves the host control.
    ControllerEnvironment e = documentEnvironment(parameterDocument(
        "<Parameter Handle='2' Module='10' ModuleParamId='1' Name='Gain' Index='0' RangeMaximum='4'/>"));
    e.isVst2Wrapped = [] { return true; }; // the program-change parameter is the wrapper's
    e.userPresetFolder = folder.path() + "/";
    const auto text = [](int k)
    {
        return "<?xml version=\"1.0\" ?><Preset name=\"P" + std::to_string(k) + "\"><Param id=\"2\" val=\"" +
               std::to_string(k) + "\"/></Preset>";
    };
    const auto write = [&](int k)
    {
        auto writer = Ptr<TestController>::adopt(new TestController(e));
        const std::string name = "P" + std::to_string(k);
        ASSERT_TRUE(writer->SaveNativePreset(e.userPresetFolder + name + ".vstpreset", name, text(k)));
    };
    write(0);
    write(1);
    controller = Ptr<TestController>::adopt(new TestController(e)); // scans on construction
    controller->initialize(static_cast<IHostApplication*>(context.get()));
    auto handler = Ptr<host::ComponentHandler>::adopt(new host::ComponentHandler);
    controller->setComponentHandler(handler.get());
    {
        // A restored state brings the Program host control in, on the list of two.
        auto lock = TimerManager::Instance().LockGui();
        // false marks a restored state, not a file the user loads.
        controller->LoadPresetState(text(1), false);
    }
    write(2);
    write(3);
    {
        auto lock = TimerManager::Instance().LockGui();
        // Two more files are written after construction; the rescan brings the list to four.
        controller->ScanPresets(); // as the folder watcher does
    }
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(1, info), kResultOk);
    ASSERT_EQ(info.id, 9999u);
    // Four programs give three steps, so program k should reach the host as k / 3, for example 2
    // as about 0.667.
    ASSERT_EQ(info.stepCount, 3) << "four programs";
    // Last, first and middle programs in an order where each load changes the program.
    for (const int k : {3, 0, 2, 1})
    {
        handler->takeEdits();
        {
            auto lock = TimerManager::Instance().LockGui();
            controller->LoadPresetState(text(k), true); // a preset file the user loads
        }
        const auto edits = handler->takeEdits();
        const auto program =
            std::find_if(edits.begin(), edits.end(), [](const auto& edit) { return edit.first == 9999u; });
        ASSERT_NE(program, edits.end()) << k;
        // Reads the host's value back on the declared steps; getting k shows that the rescan's new
        // step count was used.
        EXPECT_EQ(program_numbers::fromNormalized(program->second, info.stepCount), k);
    }
}

TEST_F(Vst3ControllerTest, AHostsProgramNameIsShownKeptWithTheStateAndDroppedByTheNextProgram)
{
    // A preset text that parses, and sets Gain to 1.
    const std::string parsing = "<Preset><Param id=\"2\" val=\"1\"/></Preset>";
    struct Case
    {
        const char* what;
        bool wrapped;
        std::function<void(TestController&)> change;
        bool kept;
    };
    const Case cases[] = {
        {"a VST3 host's program change, where it has no program parameter", false,
         [](TestController& c) { EXPECT_EQ(c.setParamNormalized(9999, 0.5), kResultFalse); }, true},
        {"the Program host control under a VST3 host", false,
         [](TestController& c)
         {
             const int32_t program = 1;
             c.OnHostControlCommand(HC_PROGRAM, FT_VALUE, sizeof program, &program, 0);
         },
         false},
        // Under the wrapper the chosen program arrives a tick later; the wrapper dropped the name
        // when the host chose, and a name given meanwhile stays.
        {"the wrapper's program change", true, [](TestController& c) { c.setParamNormalized(9999, 0.5); },
         true},
        {"the Program host control (the editor's preset menu)", true,
         [](TestController& c)
         {
             const int32_t program = 1;
             c.OnHostControlCommand(HC_PROGRAM, FT_VALUE, sizeof program, &program, 0);
         },
         false},
        {"a restored state", true,
         [&](TestController& c)
         {
             auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
             writeProcessorStateChunk(stream.get(), parsing);
             stream->seek(0, IBStream::kIBSeekSet, nullptr);
             c.setComponentState(stream.get());
         },
         false},
        {"a state that does not parse", false,
         [](TestController& c)
         {
             auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
             writeProcessorStateChunk(stream.get(), "<Preset");
             stream->seek(0, IBStream::kIBSeekSet, nullptr);
             c.setComponentState(stream.get());
         },
         true},
    };
    for (const Case& c : cases)
    {
        make(c.wrapped, 3);
        auto wrapper = Ptr<FakeWrapper>::adopt(new FakeWrapper);
        if (c.wrapped)
        {
            controller->setComponentHandler(wrapper.get());
        }
        // Looks up the handle the controller made for the program name it shows.
        const int32_t shown = controller->FindParameterHandle(-1, -1 - HC_PROGRAM_NAME);
        auto* keeper = static_cast<IProgramKeeper*>(controller.get());
        keeper->setHostProgramName(u"My Take");
        EXPECT_EQ(textOf(controller->GetParameterValue(shown)), u"My Take") << c.what;
        auto saved = Ptr<MemoryStream>::adopt(new MemoryStream);
        ASSERT_EQ(controller->getState(saved.get()), kResultOk);
        // The controller's state holds the host's name while one is set.
        EXPECT_EQ(saved->bytes(), controllerStateBytes({"My Take"})) << c.what;

        c.change(*controller.get());
        EXPECT_EQ(keeper->hostProgramName(), c.kept ? u"My Take" : u"") << c.what;
        auto after = Ptr<MemoryStream>::adopt(new MemoryStream);
        ASSERT_EQ(controller->getState(after.get()), kResultOk);
        // Once the name is dropped, getState writes no bytes.
        EXPECT_EQ(after->bytes().empty(), !c.kept) << c.what;

        // The state saved with the name gives it back.
        saved->seek(0, IBStream::kIBSeekSet, nullptr);
        // Loading the state saved earlier brings the name back, even after the change dropped it.
        ASSERT_EQ(controller->setState(saved.get()), kResultOk);
        EXPECT_EQ(keeper->hostProgramName(), u"My Take") << c.what;
        controller->terminate();
        controller.reset();
    }
}

} // namespace vst3_controller_test
