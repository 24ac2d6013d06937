/*
 * Tests the controller core through a FakeController built from a parameter document, covering
 * parameter and host-control lookup, preset menus, the byte layout of messages staged for the DSP
 * side, staging overflow, timer-driven sending, parsing of DSP messages, presenter delivery,
 * observer removal during a notification and preset-folder watching. Each fixture builds the
 * controller, loads the document in its constructor, and then moves time only by pumping
 * ManualTimers, so a timer-driven step runs only when a test calls tick().
 */
#include "plugin/controller/controller_core.h"

#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "platform/testing/temp_folder.h"
#include "plugin/controller/i_presenter.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// This file's names stay its own when the tests are compiled together in one unit.
namespace controller_core_test
{

namespace
{
using namespace controller_testing;

// Handle 2 is declared twice, once for module 10 and once for module 13. Only Gain and Duplicate
// carry an Index, and the host list holds two entries. Level and Voices are private, and Label has
// ValueType 1, which the staging test treats as text. Cables serves host control 49, and Level
// starts at 0.5 from its patch-list.
const std::string kParameters =
    "<Parameter Handle='1' Module='10' ModuleParamId='0' Name='Level' Private='1' RangeMaximum='1'>"
    "<patch-list>0.5</patch-list></Parameter>"
    "<Parameter Handle='2' Module='10' ModuleParamId='1' Name='Gain' Index='0'/>"
    "<Parameter Handle='3' Module='11' ModuleParamId='0' Name='Voices' Private='1' isPolyphonic='true'/>"
    "<Parameter Handle='4' Module='11' ModuleParamId='1' Name='Label' ValueType='1'/>"
    "<Parameter Handle='5' Module='12' ModuleParamId='0' Name='Cables' ValueType='10' HostControl='49'/>"
    "<Parameter Handle='2' Module='13' ModuleParamId='0' Name='Duplicate' Index='1'/>";

class ControllerTest : public ::testing::Test
{
protected:
    // Derived fixtures pass their own environment here; the default loads kParameters.
    explicit ControllerTest(
        ControllerEnvironment environment = documentEnvironment(parameterDocument(kParameters)))
        : controller(std::move(environment))
    {
        // Loading runs before every test body, so each test starts with the document's parameters
        // already present.
        controller.InitializeFromResource();
    }

    // Runs the 35 ms tick `count` times.
    void tick(int count = 1) { timers.pump().Advance(int64_t{MpController::kTickMs} * count); }

    // Sets the FT_VALUE field of one parameter and voice from raw bytes, passing them as a pointer
    // and a byte count.
    void setValue(int32_t handle, const RawBytes& value, int32_t voice = 0)
    {
        controller.SetParameterField({value.data(), static_cast<int32_t>(value.size())}, handle, FT_VALUE,
                                     voice);
    }

    // Declared before controller, so it is constructed before the controller and destroyed after
    // it.
    ManualTimers timers;
    FakeController controller;
    RecordingObserver observer;
};

// FindParameterHandle takes a module and a module parameter id and returns -1 when nothing
// matches.
TEST_F(ControllerTest, DocumentParametersAreFoundByHandleTagAndModule)
{
    EXPECT_EQ(controller.FindParameterHandle(10, 1), 2);
    EXPECT_EQ(controller.FindParameterHandle(13, 0), 2); // the duplicate keeps its module entry
    EXPECT_EQ(controller.FindParameterHandle(10, 5), -1);
    // Two parameters under one handle: the first keeps it.
    EXPECT_EQ(controller.ParameterByHandle(2)->Name(), u"Gain");
    // For an unknown handle, the -1 return leaves the output arguments as they were.
    int32_t module = 0, id = 0;
    EXPECT_EQ(controller.GetParameterModuleAndId(2, &module, &id), 0);
    EXPECT_EQ(module, 10);
    EXPECT_EQ(controller.GetParameterModuleAndId(77, &module, &id), -1);
    EXPECT_EQ(module, 10); // untouched
    // The host sees both native parameters, each under its tag.
    ASSERT_EQ(controller.HostParameters().size(), 2u);
    EXPECT_EQ(controller.ParameterByHostTag(1)->Name(), u"Duplicate");
    EXPECT_FLOAT_EQ(valueOf<float>(controller.GetParameterValue(1)), 0.5f);
    EXPECT_EQ(controller.GetParameterValue(99).size, 0);
}

// A negative id names host control -id-1, so -50 gives 49 and -7 gives 6. Module -1 matches any
// module, while module 99 matches nothing.
TEST_F(ControllerTest, HostControlLookupsAndServedHostControls)
{
    EXPECT_EQ(controller.FindParameterHandle(-1, -50), 5); // host control 49, any module
    EXPECT_EQ(controller.FindParameterHandle(12, -50), 5);
    EXPECT_EQ(controller.FindParameterHandle(99, -50), -1);
    EXPECT_EQ(controller.FindParameterHandle(-1, -7), -1); // host control 6: nobody serves it

    // No document entry serves id -4, so the first lookup creates a non-persistent parameter for
    // that host control. It starts with value -1 and range maximum 0 while no presets are loaded.
    const int32_t program = controller.FindParameterHandle(-1, -4);
    EXPECT_EQ(program, 6); // one past the largest handle
    EXPECT_EQ(controller.FindParameterHandle(-1, -4), program);
    EXPECT_EQ(controller.FindParameterHandle(4, -4), program); // created once
    MpParameter* p = controller.ParameterByHandle(program);
    EXPECT_EQ(p->GetHostControl(), HC_PROGRAM);
    EXPECT_FALSE(p->IsPersistent());
    EXPECT_EQ(valueOf<int32_t>(p->GetField(FT_VALUE, 0)), -1);
    EXPECT_DOUBLE_EQ(p->RangeMaximum(), 0.0);

    // Other host-control parameters, such as the preset name and the command menu, are also
    // created on lookup with fixed contents. The command menu has no voices.
    MpParameter* name = controller.ParameterByHandle(controller.FindParameterHandle(-1, -5));
    EXPECT_EQ(textOf(name->GetField(FT_VALUE, 0)), u"Factory");
    MpParameter* commands = controller.ParameterByHandle(controller.FindParameterHandle(-1, -1));
    EXPECT_EQ(commands->EnumList(), u"Load Preset=2,Save Preset,Import Bank,Export Bank");
    EXPECT_EQ(commands->VoiceCount(), 0);
    // The most negative id also gives -1.
    EXPECT_EQ(controller.FindParameterHandle(-1, std::numeric_limits<int32_t>::min()), -1);
}

// The names menu joins the preset names with commas. The categories menu keeps an empty slot for
// C, giving "X,X,", so the two lists line up entry by entry. The program range maximum becomes 2,
// one less than the three presets.
TEST_F(ControllerTest, PresetMenusJoinNamesAndCategories)
{
    controller.SetPresets({{"A", "X", "A.vstpreset", 1, {}},
                           {"B", "X", "B.vstpreset", 2, {}},
                           {"C", "", "C.vstpreset", 3, {}}});
    MpParameter* names = controller.ParameterByHandle(controller.FindParameterHandle(-1, -3));
    MpParameter* categories = controller.ParameterByHandle(controller.FindParameterHandle(-1, -53));
    EXPECT_EQ(textOf(names->GetField(FT_VALUE, 0)), u"A,B,C");
    EXPECT_EQ(textOf(categories->GetField(FT_VALUE, 0)), u"X,X,");
    MpParameter* program = controller.ParameterByHandle(controller.FindParameterHandle(-1, -4));
    EXPECT_DOUBLE_EQ(program->RangeMaximum(), 2.0);
}

// Only parameters without a host Index are staged for the DSP side. Each ppc payload starts with a
// byte 0 and an int32 0 before the value. A polyphonic parameter inserts its voice, and a text
// parameter inserts its byte count: "hi" is two UTF-16 characters, so 4 bytes.
TEST_F(ControllerTest, StagedMessagesCarryExactPayloadSizes)
{
    setValue(1, rawValue(0.25f));                   // private float
    setValue(3, rawValue(1.0f), 2);                 // polyphonic: voice added
    setValue(4, rawBytesFromWide(u"hi"));           // text: byte count added
    controller.SendModuleMessage(42, 77, 3, "abc"); // sdk: id, count, bytes
    // A learn choice stages a CCID message with -2 and an unlearn choice stages one with -1. Any
    // other menu choice stages nothing.
    const int32_t learn = kMidiLearnChoice, forget = kMidiUnlearnChoice;
    controller.SetParameterField({&learn, 4}, 1, FT_MENU_SELECTION, 0);
    controller.SetParameterField({&forget, 4}, 1, FT_MENU_SELECTION, 0);
    const int32_t other = 3;
    controller.SetParameterField({&other, 4}, 1, FT_MENU_SELECTION, 0); // other choices: nothing

    // Three ppc, one sdk and two CCID messages make six, in call order.
    const std::vector<Message> staged = controller.Staged();
    ASSERT_EQ(staged.size(), 6u);
    EXPECT_EQ(staged[0].handle, 1);
    EXPECT_EQ(staged[0].id, que_msg_id::ppc);
    EXPECT_EQ(staged[0].payload, (Bytes() << uint8_t{0} << int32_t{0} << 0.25f).bytes);
    EXPECT_EQ(staged[1].payload, (Bytes() << uint8_t{0} << int32_t{0} << int32_t{2} << 1.0f).bytes);
    EXPECT_EQ(staged[2].payload,
              (Bytes() << uint8_t{0} << int32_t{0} << int32_t{4}).append(rawBytesFromWide(u"hi")).bytes);
    EXPECT_EQ(staged[3].handle, 42);
    EXPECT_EQ(staged[3].id, que_msg_id::sdk);
    EXPECT_EQ(staged[3].payload, (Bytes() << int32_t{77} << int32_t{3} << 'a' << 'b' << 'c').bytes);
    EXPECT_EQ(staged[4].id, que_msg_id::CCID);
    EXPECT_EQ(staged[4].payload, rawValue(int32_t{-2}));
    EXPECT_EQ(staged[5].payload, rawValue(int32_t{-1}));
    // Staging a learn request assigns no controller locally. The number arrives later through a
    // lern message from the DSP side, as the DSP test shows.
    EXPECT_EQ(controller.ParameterByHandle(1)->MidiController(), -1);
}

// Gain has host Index 0, so its value and grab edits are reported to the host with tag 0 and
// nothing is staged. An unknown handle produces no report.
TEST_F(ControllerTest, HostVisibleEditGoesToTheHostNotTheDspSide)
{
    setValue(2, rawValue(3.0f));
    EXPECT_EQ(controller.StagedMessages().Count(), 0);
    EXPECT_EQ(controller.valueReports, (std::vector<int32_t>{0}));
    const uint8_t grab = 1;
    controller.SetParameterField({&grab, 1}, 2, FT_GRAB, 0);
    EXPECT_EQ(controller.grabReports, (std::vector<int32_t>{0}));
    setValue(99, rawValue(3.0f)); // no such parameter
    EXPECT_EQ(controller.valueReports.size(), 1u);
}

// The arithmetic treats each staged header as 12 bytes. The first message fills kSize-20 bytes and
// leaves 20. A 9-byte payload needs 12+9=21, so it is rejected without partial writing, while a
// bare 12-byte header still fits.
TEST_F(ControllerTest, MessageTooLargeIsDroppedWhole)
{
    const int32_t room = StagingMemoryBuffer::kSize - 12 - 12 - 8; // leaves 8 bytes
    ASSERT_TRUE(controller.Stage(1, que_msg_id::sdk, RawBytes(static_cast<std::size_t>(room), 0)));
    EXPECT_FALSE(controller.Stage(2, que_msg_id::ppc, RawBytes(9, 1))); // needs 21
    EXPECT_EQ(controller.StagedMessages().Count(), StagingMemoryBuffer::kSize - 20);
    EXPECT_TRUE(controller.Stage(3, que_msg_id::EIPC, {})); // a header alone still fits
    const std::vector<Message> staged = controller.Staged();
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_EQ(staged[1].handle, 3);
}

// A tick tries to send only when bytes are staged. A refused send keeps the buffer, and an
// accepted send empties it.
TEST_F(ControllerTest, TickSendsStagedBytesAndKeepsThemWhenNothingWasSent)
{
    controller.StartTimer(MpController::kTickMs);
    setValue(1, rawValue(0.75f));
    controller.link.accept = false; // the host made no message
    tick();
    EXPECT_EQ(controller.link.attempts, 1);
    EXPECT_GT(controller.StagedMessages().Count(), 0);
    controller.link.accept = true;
    tick();
    EXPECT_EQ(controller.StagedMessages().Count(), 0);
    const std::vector<Message> sent = splitMessages(controller.link.sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, que_msg_id::ppc);
    tick();
    EXPECT_EQ(controller.link.attempts, 2); // nothing staged, nothing sent
}

// The incoming ppc layout differs from the outgoing one: it has an extra int32 before the value
// and a trailing int32. The unknown fade message is skipped by its size, so the lern message after
// it is still read.
TEST_F(ControllerTest, DspMessagesReachParametersAndObserversWithoutEcho)
{
    controller.RegisterParameterObserver(&observer);
    controller.StartTimer(MpController::kTickMs);
    RawBytes stream =
        queMessage(1, que_msg_id::ppc,
                   (Bytes() << uint8_t{0} << int32_t{0} << int32_t{0} << 0.125f << int32_t{-1}).bytes);
    const RawBytes latency = queMessage(-4, que_msg_id::ltnc, {});
    const RawBytes unknown = queMessage(-99, que_msg_id::fade, RawBytes(6, 9));
    stream.insert(stream.end(), latency.begin(), latency.end());
    stream.insert(stream.end(), unknown.begin(), unknown.end());
    const RawBytes learn = queMessage(2, que_msg_id::lern, rawValue(int32_t{5}));
    stream.insert(stream.end(), learn.begin(), learn.end());
    // Torn between two deliveries, as a wrapped ring sends it.
    controller.WriteDspMessages(stream.data(), 7);
    controller.WriteDspMessages(stream.data() + 7, static_cast<int32_t>(stream.size()) - 7);
    tick();

    EXPECT_FLOAT_EQ(valueOf<float>(controller.GetParameterValue(1)), 0.125f);
    EXPECT_EQ(controller.latencyChanges, 1);
    EXPECT_EQ(controller.ParameterByHandle(2)->MidiController(), 5);
    EXPECT_TRUE(controller.ParameterByHandle(1)->IsGrabbed());
    ASSERT_GE(observer.changes.size(), 3u);
    EXPECT_EQ(observer.changes[0].field, FT_VALUE);
    EXPECT_EQ(observer.changes[1].field, FT_NORMALIZED);
    EXPECT_EQ(observer.changes[2].field, FT_GRAB);
    // Values that came from the DSP side are not staged back to it, and no host value report
    // results.
    EXPECT_EQ(controller.StagedMessages().Count(), 0);
    EXPECT_TRUE(controller.valueReports.empty());
    controller.UnregisterParameterObserver(&observer);
}

// Copies each module message it receives and counts detach calls. It never offers a GUI host.
class RecordingPresenter final : public IPresenter
{
public:
    void DeliverToModule(const ModuleMessage& m) override
    {
        const auto* p = static_cast<const uint8_t*>(m.bytes);
        delivered.push_back({m.moduleHandle, m.messageId, RawBytes(p, p + m.size)});
    }
    void DetachGuiHost() override { ++detached; }
    IGuiHost2* GetGuiHost() override { return nullptr; }
    std::vector<Message> delivered;
    int detached = 0;
};

TEST_F(ControllerTest, ModuleMessagesFromDspReachThePresenter)
{
    RecordingPresenter presenter;
    const RawBytes message = queMessage(
        42, que_msg_id::sdk, (Bytes() << int32_t{9} << int32_t{2} << uint8_t{7} << uint8_t{8}).bytes);
    controller.WriteDspMessages(message.data(), static_cast<int32_t>(message.size()));
    // The message is read and dropped: after the presenter is set, only the second copy is
    // delivered.
    controller.ServiceDspQueue(); // no presenter yet: consumed
    controller.SetPresenter(&presenter);
    controller.WriteDspMessages(message.data(), static_cast<int32_t>(message.size()));
    controller.ServiceDspQueue();
    ASSERT_EQ(presenter.delivered.size(), 1u);
    EXPECT_EQ(presenter.delivered[0].handle, 42);
    // The first int32 of an sdk payload becomes the message id and the second is the byte count,
    // so only the bytes 7 and 8 remain as payload.
    EXPECT_EQ(presenter.delivered[0].id, 9);
    EXPECT_EQ(presenter.delivered[0].payload, (RawBytes{7, 8}));
    // Across clearing this presenter and destroying a second controller that holds it,
    // DetachGuiHost runs once in total.
    controller.SetPresenter(nullptr);
    {
        FakeController other(ControllerEnvironment{});
        other.SetPresenter(&presenter);
    }
    EXPECT_EQ(presenter.detached, 1);
}

class EmulateIgnorePCTest : public ControllerTest, public ::testing::WithParamInterface<bool>
{
protected:
    // GetParam is static, so it can be called here, before the base fixture is constructed.
    static ControllerEnvironment environment()
    {
        ControllerEnvironment e = documentEnvironment(parameterDocument(kParameters));
        e.emulateIgnorePC = GetParam();
        return e;
    }
    EmulateIgnorePCTest() : ControllerTest(environment()) {}

    // Counts only EIPC messages sent to handle -4 with an empty payload.
    int sentEipc() const
    {
        int count = 0;
        for (const Message& m : splitMessages(controller.link.sent))
        {
            count += m.id == que_msg_id::EIPC && m.handle == -4 && m.payload.empty();
        }
        return count;
    }
};

// Nothing is staged during the settle ticks. With the setting on, the message is staged and sent
// exactly once over the next hundred ticks; with it off, it is never sent.
TEST_P(EmulateIgnorePCTest, SentOnceAfterTheSettleTicksWhenAskedFor)
{
    controller.StartTimer(MpController::kTickMs);
    tick(MpController::kSettleTicks);
    EXPECT_FALSE(controller.EmulateIgnorePCSent());
    tick(); // the 58th tick stages it
    EXPECT_EQ(controller.EmulateIgnorePCSent(), GetParam());
    tick(100);
    EXPECT_EQ(sentEipc(), GetParam() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Setting, EmulateIgnorePCTest, ::testing::Bool());

// A buffer that is too small gives -1 and leaves an empty string.
TEST_F(ControllerTest, ResolveFilenameCompletesRelativeNames)
{
    char16_t small[5];
    EXPECT_EQ(controller.ResolveFilename(u"file.txt", 5, small), -1);
    EXPECT_EQ(small[0], 0);
    char16_t out[260];
    // Absolute Windows and POSIX paths are copied unchanged, while a relative name gets
    // /plugins/ts/ in front of it.
    EXPECT_EQ(controller.ResolveFilename(u"C:\\sounds\\a.wav", 260, out), 0);
    EXPECT_EQ(std::u16string(out), u"C:\\sounds\\a.wav");
    EXPECT_EQ(controller.ResolveFilename(u"/home/me/a.wav", 260, out), 0);
    EXPECT_EQ(std::u16string(out), u"/home/me/a.wav");
    EXPECT_EQ(controller.ResolveFilename(u"a.wav", 260, out), 0);
    EXPECT_EQ(std::u16string(out), u"/plugins/ts/a.wav");
    EXPECT_EQ(controller.ResolveFilename(u"a.wav", 17, out), -1); // 17 characters need 18
    EXPECT_EQ(controller.ResolveFilename(u"a.wav", 18, out), 0);
    // A capacity of zero fails even before the result is measured.
    EXPECT_EQ(controller.ResolveFilename(u"a.wav", 0, out), -1);
}

// Unregisters another observer when it is told of a change.
class UnregisteringObserver final : public vexa::IMpParameterObserver
{
public:
    // The host reference and the victim pointer are not owned and must outlive this observer.
    UnregisteringObserver(IGuiHost2& host, vexa::IMpParameterObserver* victim) : host_(host), victim_(victim)
    {
    }
    int32_t queryInterface(const vexa::MpGuid&, void** out) override
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    // Reference counting is a no-op because the observer lives on the test's stack.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t parameterChanged(int32_t, int32_t, int32_t, const void*, int32_t) override
    {
        host_.UnregisterParameterObserver(victim_);
        return 0;
    }

private:
    IGuiHost2& host_;
    vexa::IMpParameterObserver* victim_;
};

// The registration order is twice, remover, observer, twice. Remover takes observer out before its
// turn, so the notify loop must cope with the list changing while it runs.
TEST_F(ControllerTest, ObserversMayLeaveDuringANotification)
{
    RecordingObserver twice;
    UnregisteringObserver remover(controller, &observer);
    controller.RegisterParameterObserver(&twice);
    controller.RegisterParameterObserver(&remover);
    controller.RegisterParameterObserver(&observer);
    controller.RegisterParameterObserver(&twice);
    setValue(1, rawValue(0.3f));
    EXPECT_TRUE(observer.changes.empty());
    EXPECT_EQ(twice.changes.size(), 4u); // registered twice: told twice of field 0 and field 15
    // Unregistering removes a single registration, so the second edit adds only 2 changes to
    // twice.
    controller.UnregisterParameterObserver(&twice);
    setValue(1, rawValue(0.4f));
    EXPECT_EQ(twice.changes.size(), 6u);
    controller.UnregisterParameterObserver(&twice);
    controller.UnregisterParameterObserver(&remover);
}

// The user preset folder exists from the start, or appears only after the controller started (a
// missing folder is normal and goes unreported).
class ControllerWatcherTest : public ::testing::TestWithParam<bool>
{
};

// The folder is watched through the file system, so the loop sleeps for real time and pumps ticks
// until the names menu reports a new value or ten seconds pass.
TEST_P(ControllerWatcherTest, ChangedPresetFolderRefreshesTheMenusOnTheTick)
{
    const bool appearsLater = GetParam();
    ManualTimers timers;
    platform::testing_support::TempFolder root;
    const std::string folder = appearsLater ? root / "later" : root.path();
    ControllerEnvironment environment = documentEnvironment(parameterDocument(""));
    environment.userPresetFolder = folder + "/";
    FakeController controller(std::move(environment));
    // A preset folder that does not exist yet must produce no output on stderr.
    testing::internal::CaptureStderr();
    controller.InitializeFromResource();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::filesystem::create_directories(folder);
    // The names menu parameter is created here on lookup, because the empty document declares
    // nothing.
    const int32_t names = controller.FindParameterHandle(-1, -3);
    RecordingObserver observer;
    controller.RegisterParameterObserver(&observer);
    controller.StartTimer(MpController::kTickMs);

    std::ofstream(folder + "/New.vstpreset") << "x";
    bool refreshed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!refreshed && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timers.pump().Advance(MpController::kTickMs);
        for (const auto& change : observer.changes)
        {
            refreshed |= change.handle == names && change.field == FT_VALUE;
        }
    }
    EXPECT_TRUE(refreshed);
    controller.UnregisterParameterObserver(&observer);
}
INSTANTIATE_TEST_SUITE_P(PresetFolder, ControllerWatcherTest, ::testing::Bool());

} // namespace

} // namespace controller_core_test
