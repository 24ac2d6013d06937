// The MIDI messages a container's "MIDI Automator Output" sends for parameter changes.

#include "engine/automation/ug_patch_automator.h"
#include "engine/automation/ug_patch_automator_out.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/core/testing/test_module.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A module that records the MIDI messages it receives.
class MidiRecorder : public TestModule
{
public:
    // The one MIDI input becomes plugs[0], which the fixture connects to "MIDI Out".
    MidiRecorder() : TestModule({{u"MIDI In", DIR_IN, DT_MIDI}}) {}
    void DispatchEvent(const TimedEvent* event) override
    {
        // Only MIDI events are recorded, each with its timestamp; every event still reaches the
        // base.
        if (event->kind == event_kind::kMidi)
        {
            const auto* data = static_cast<const uint8_t*>(event->Data());
            received.emplace_back(data, data + event->size);
            times.push_back(event->timestamp);
        }
        TestModule::DispatchEvent(event);
    }
    std::vector<Bytes> received;
    std::vector<int64_t> times;
};

// Controller ids: class in bits 24-31.
constexpr int32_t cc(int32_t number)
{
    // Class 2 in bits 24-31, with the number in the low bits.
    return 0x02000000 | number;
}
constexpr int32_t nrpn(int32_t number)
{
    return 0x04000000 | number;
}
constexpr int32_t kSysex = 0x05000000;
constexpr int32_t kBender = 0x06000000;
constexpr int32_t kChannelPressure = 0x07000000;
constexpr int32_t kKeyPitch = 0x13000000;
constexpr int32_t kKeyGate = 0x14000000;
constexpr int32_t kKeyVelocityOn = 0x15000000;
constexpr int32_t kKeyPressure = 0x17000000;

class AutomatorOutputTest : public ::testing::Test
{
protected:
    AutomatorOutputTest()
    {
        container.audioMaster = &master;
        container.patchManagerContainer = &container;
        // CreateAutomator makes both the output and the patch automator that the casts below pick
        // up.
        container.CreateAutomator();
        output = dynamic_cast<ug_patch_automator_out*>(container.MidiAutomatorOutput());
        automator = dynamic_cast<ug_patch_automator*>(container.PatchAutomator());
        container.AddModule(recorder);
        recorder->audioMaster = &master;
        recorder->CreatePlugsFromDescription();
        ug_base::ConnectPlugs(output, output->FindPlugByName(u"MIDI Out"), recorder->plugs[0]);
        recorder->Start();
        // The output is started after the connection, so the started and connected checks on
        // controller classes pass.
        output->Start();
    }

    // Runs one slice and returns what arrived in it.
    std::vector<Bytes> Take()
    {
        // Each slice moves the clock 16 samples; the stamp test sees 32 after two slices.
        master.RunSlice(16);
        std::vector<Bytes> taken;
        taken.swap(recorder->received);
        return taken;
    }

    void Send(int32_t controllerId, float value, int32_t index = 0, const std::u16string& sysex = {},
              bool fromProgramChange = false)
    {
        // Every Send shares the fixture's lastSent, so tests reset it when they switch
        // controllers.
        output->SendParameterChange(value, index, controllerId, sysex, fromProgramChange, &lastSent);
    }

    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    ug_container container;
    MidiRecorder* recorder = new MidiRecorder;
    ug_patch_automator_out* output = nullptr;
    ug_patch_automator* automator = nullptr;
    // Equal to kNothingSent in the output: nothing sent yet.
    int32_t lastSent = 0x7FFFFFFF;
};
} // namespace

TEST_F(AutomatorOutputTest, ControlChangeIsSentOnceOnChannelOneForEveryChannel)
{
    ASSERT_NE(output, nullptr);
    // 0.5 scales to 64, which goes out as 0x40 on channel 1, since the output's channel starts at
    // -1.
    Send(cc(7), 0.5f);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xB0, 0x07, 0x40}}));
    Send(cc(7), 0.5f);
    EXPECT_TRUE(Take().empty());

    // Channel 2 gives status 0xB2.
    output->SetMidiChannel(2);
    Send(cc(7), 1.0f);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xB2, 0x07, 0x7F}}));
}

TEST_F(AutomatorOutputTest, NrpnSelectsItsParameterOnceThenSendsDataEntry)
{
    Send(nrpn(0x0123), 1.0f);
    // 0x123 selects with 99 = 0x02 and 98 = 0x23; 1.0 gives 16383, which goes out as 0x7F on both
    // 6 and 38.
    EXPECT_EQ(Take(), (std::vector<Bytes>{
                          {0xB0, 0x63, 0x02}, {0xB0, 0x62, 0x23}, {0xB0, 0x06, 0x7F}, {0xB0, 0x26, 0x7F}}));
    Send(nrpn(0x0123), 0.0f);
    // The same NRPN is not selected again.
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xB0, 0x06, 0x00}, {0xB0, 0x26, 0x00}}));
    // An RPN selects with 101/100.
    lastSent = 0x7FFFFFFF;
    Send(0x03000000 | 0x0005, 0.5f);
    const auto rpn = Take();
    // Four messages: 101, 100, 6 and 38.
    ASSERT_EQ(rpn.size(), 4u);
    EXPECT_EQ(rpn[0], (Bytes{0xB0, 0x65, 0x00}));
    EXPECT_EQ(rpn[1], (Bytes{0xB0, 0x64, 0x05}));
}

TEST_F(AutomatorOutputTest, SysexTextFillsValueChannelAndChecksum)
{
    Send(kSysex, 1.0f, 0, u"F0 41 10 42 12 40 00 7F vv SS F7");
    // The checksum bytes 40 00 7F 7F sum to 318, and 128 - (318 & 0x7F) = 66 = 0x42.
    EXPECT_EQ(Take(),
              (std::vector<Bytes>{{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}}));
    // The same value again sends nothing.
    Send(kSysex, 1.0f, 0, u"F0 41 10 42 12 40 00 7F vv SS F7");
    EXPECT_TRUE(Take().empty());

    output->SetMidiChannel(1);
    lastSent = 0x7FFFFFFF;
    // "Bm" on channel 1 gives 0xB1, and "vv" with 1.0 gives 0x7F.
    Send(kSysex, 1.0f, 0, u"Bm 07 vv");
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xB1, 0x07, 0x7F}}));

    // 14-bit parts: W = 8192 at 0.5; "MM" its high and "LL" its low 7 bits.
    lastSent = 0x7FFFFFFF;
    Send(kSysex, 0.5f, 0, u"F0 MM LL F7");
    // 8192 >> 7 = 64 gives 0x40, and the low 7 bits give 0x00.
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xF0, 0x40, 0x00, 0xF7}}));
    // A text without a value is sent every time.
    Send(kSysex, 0.5f, 0, u"F0 7E F7");
    Send(kSysex, 0.5f, 0, u"F0 7E F7");
    EXPECT_EQ(Take().size(), 2u);
}

TEST_F(AutomatorOutputTest, BendAndPressureCarryTheirValues)
{
    Send(kBender, 1.0f);
    // 16383 sends 0x7F for both the low and the high 7 bits.
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xE0, 0x7F, 0x7F}}));
    Send(kBender, 0.5f);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xE0, 0x00, 0x40}}));
    Send(kBender, 0.5f);
    EXPECT_TRUE(Take().empty());

    // Each parameter keeps its own record, so the bend's record does not suppress the pressure.
    int32_t pressureSent = 0x7FFFFFFF;
    output->SendParameterChange(0.5f, 0, kChannelPressure, {}, false, &pressureSent);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xD0, 0x40}}));
    int32_t keySent = 0x7FFFFFFF;
    output->SendParameterChange(1.0f, 60, kKeyPressure, {}, false, &keySent);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xA0, 60, 0x7F}}));
}

TEST_F(AutomatorOutputTest, KeyGateSendsNotesAndTheNoteOffEndsTheNoteItStarted)
{
    int32_t pitchSent = 0, velocitySent = 0;
    output->SendParameterChange(64.0f / 127.0f, 60, kKeyPitch, {}, false, &pitchSent);
    // Velocity is set at 64, the note key 60 plays, since the note-on reads velocities by note
    // number.
    output->SendParameterChange(1.0f, 64, kKeyVelocityOn, {}, false, &velocitySent);
    EXPECT_TRUE(Take().empty());

    Send(kKeyGate, 1.0f, 60);
    // Note 64 with velocity 1.0, which sends 0x7F.
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0x90, 64, 0x7F}}));
    // The key's pitch moves while the note sounds; the note-off still ends note 64.
    output->SendParameterChange(70.0f / 127.0f, 60, kKeyPitch, {}, false, &pitchSent);
    Send(kKeyGate, 0.0f, 60);
    // The note-off velocity keeps its 0.5 default, which sends 0x40.
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0x80, 64, 0x40}}));
    // Keys outside 0..127 are ignored.
    Send(kKeyGate, 1.0f, 128);
    EXPECT_TRUE(Take().empty());
}

TEST_F(AutomatorOutputTest, ProgramChangeDataByteStaysBelow128)
{
    output->SendProgramChange(5);
    // 200 & 0x7F gives 72.
    output->SendProgramChange(200);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xC0, 5}, {0xC0, 200 & 0x7F}}));
}

TEST_F(AutomatorOutputTest, ProgramChangeValuesGoOutOnlyWithSendAllOnPatchChange)
{
    ASSERT_NE(automator, nullptr);
    // The automator's flag is off, so a program-change value is dropped.
    Send(cc(10), 1.0f, 0, {}, true);
    EXPECT_TRUE(Take().empty());
    // Pin 4 is bound to the automator's flag byte, so writing through it turns the flag on.
    UPlug* sendAll = automator->PlugAt(4);
    ASSERT_NE(sendAll, nullptr);
    *static_cast<uint8_t*>(sendAll->valuePointer) = 1;
    EXPECT_TRUE(automator->SendsAllOnPatchChange());
    Send(cc(10), 1.0f, 0, {}, true);
    EXPECT_EQ(Take(), (std::vector<Bytes>{{0xB0, 10, 0x7F}}));
}

TEST_F(AutomatorOutputTest, ControllersNeedAStartedConnectedOutput)
{
    // This container's output is never connected, and it is started only partway through the test.
    ug_container other;
    other.audioMaster = &master;
    other.patchManagerContainer = &other;
    other.CreateAutomator();
    auto* idle = dynamic_cast<ug_patch_automator_out*>(other.MidiAutomatorOutput());
    ASSERT_NE(idle, nullptr);
    int32_t sent = 0x7FFFFFFF;
    idle->SendParameterChange(1.0f, 0, cc(7), {}, false, &sent);
    // Not started, so the call returns before the record is touched.
    EXPECT_EQ(sent, 0x7FFFFFFF); // not started: not even remembered
    idle->Start();
    idle->SendParameterChange(1.0f, 0, cc(7), {}, false, &sent);
    // Started, but "MIDI Out" has no connections.
    EXPECT_EQ(sent, 0x7FFFFFFF); // started, but nothing listens
}

TEST_F(AutomatorOutputTest, MessagesAreStampedWithTheModuleClock)
{
    Take();
    // Two slices bring the clock to 32 before the send.
    Take();
    Send(cc(1), 1.0f);
    master.RunSlice(16);
    ASSERT_EQ(recorder->times.size(), 1u);
    EXPECT_EQ(recorder->times[0], output->LastMessageTime());
    EXPECT_EQ(output->LastMessageTime(), 32);
}
