// The container's "TS Patch Automator": MIDI to the patch manager, host transport to controller
// values, the container's tuning across rebuilds.

#include "engine/automation/ug_patch_automator.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/plug.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/events/transport_record.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/voices/testing/fake_patch_manager.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kTempo = 0x8000000;
constexpr int32_t kPlaying = 0x9000000;
constexpr int32_t kSongPosition = 0xA000000;
constexpr int32_t kBarStart = 0x1C000000;
constexpr int32_t kNumerator = 0x1D000000;

// VST 2.4 time-information flags.
constexpr int32_t kTransportPlaying = 0x2;
constexpr int32_t kCycleActive = 0x4;
constexpr int32_t kCyclePositionsValid = 0x1000;

// Records every raw controller write with its timestamp and turns 4-byte payloads into both a
// float and an int, since some ids carry floats and others ints. It also keeps each MIDI message
// with its source and counts program applications.
class RecordingPatchManager : public FakePatchManager
{
public:
    struct Raw
    {
        int64_t time;
        int32_t controllerId;
        float asFloat;
        int32_t asInt;
    };
    void SetControllerValueRaw(int64_t timestamp, int32_t controllerId, const void* data,
                               int32_t size) override
    {
        Raw raw{timestamp, controllerId, 0.0f, 0};
        // Payloads of any other size are kept with both values left at zero.
        if (size == 4)
        {
            std::memcpy(&raw.asFloat, data, 4);
            std::memcpy(&raw.asInt, data, 4);
        }
        raws.push_back(raw);
    }
    void OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message, int32_t length,
                bool fromRedirect) override
    {
        midi.emplace_back(message, message + length);
        midiSources.push_back(source);
    }
    void ApplyCurrentProgram() override { ++programsApplied; }

    // Copies and leaves `raws` as is, so calling it twice returns the same entries; several tests
    // check the size and then take it again to read the first one.
    std::vector<Raw> TakeRaws(int32_t controllerId)
    {
        std::vector<Raw> taken;
        for (const Raw& raw : raws)
        {
            if (raw.controllerId == controllerId)
                taken.push_back(raw);
        }
        return taken;
    }

    std::vector<Raw> raws;
    std::vector<std::vector<uint8_t>> midi;
    std::vector<VoiceControlState*> midiSources;
    int programsApplied = 0;
};

class PatchAutomatorTest : public ::testing::Test
{
protected:
    PatchAutomatorTest()
    {
        master.sampleRate = 48000.0f;
        container.audioMaster = &master;
        container.handle = 7;
        container.patchManagerContainer = &container;
        container.SetPatchManager(&manager);
        container.CreateAutomator();
        // The cast is null if the container made something other than a patch automator, which is
        // why tests assert the pointer first.
        automator = dynamic_cast<ug_patch_automator*>(container.PatchAutomator());
    }

    void Run(int32_t samples)
    {
        // Whole 16-sample slices, so other counts round up: Run(20) runs 32 samples, while
        // Run(14496) runs exactly 906 slices.
        for (; samples > 0; samples -= 16)
            master.RunSlice(16);
    }

    // A stopped record (no flags) at `position` in 4/4; the tests expect a tempo of 120 reported
    // from it.
    static TransportRecord Stopped(double position)
    {
        TransportRecord record;
        record.ppqPos = position;
        record.timeSigNumerator = 4;
        record.timeSigDenominator = 4;
        return record;
    }

    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    RecordingPatchManager manager;
    ug_container container;
    ug_patch_automator* automator = nullptr;
};
} // namespace

// Only an automator with something on "MIDI In" has its manager make room for decoding MIDI.
TEST_F(PatchAutomatorTest, StartTellsTheManagerToExpectMidiOnlyWhenMidiInIsConnected)
{
    ASSERT_NE(automator, nullptr);
    automator->Start();
    EXPECT_EQ(manager.midiExpected, 0);

    UPlug* midiIn = nullptr;
    // Whichever MIDI input plug comes last is taken as "MIDI In".
    for (UPlug* plug : automator->plugs)
    {
        if (plug->direction == DIR_IN && plug->datatype == DT_MIDI)
            midiIn = plug;
    }
    ASSERT_NE(midiIn, nullptr);
    UPlug source(nullptr, DIR_OUT, DT_MIDI);
    midiIn->connections.push_back(&source);
    automator->Start();
    EXPECT_EQ(manager.midiExpected, 1);
    // The source plug lives on the stack, so the connection is removed before the test ends.
    midiIn->connections.clear();
}

TEST_F(PatchAutomatorTest, StartListensToTheTransportButOnlyForwardsItWhenAsked)
{
    ASSERT_NE(automator, nullptr);
    automator->Start();
    // Start registers the automator, and only it, as the master's transport listener.
    EXPECT_EQ(master.transportListeners, std::vector<ug_base*>{automator});
    EXPECT_EQ(automator->TickInterval(), 0); // a fake master is not the patch's own: no ticking

    automator->ForwardHostTransport(Stopped(0.0));
    EXPECT_TRUE(manager.raws.empty());
    // Enabling forwarding on the container is enough for its automator to start sending.
    container.EnableTransportForwarding();
    automator->ForwardHostTransport(Stopped(0.0));
    EXPECT_EQ(manager.TakeRaws(kTempo).size(), 1u);
}

TEST_F(PatchAutomatorTest, FirstReportGivesTempoTimeSignatureAndPlayingState)
{
    automator->Start();
    automator->EnableTransportForwarding();
    TransportRecord record = Stopped(2.0);
    record.barStartPos = 1.5;
    automator->ForwardHostTransport(record);

    const auto tempo = manager.TakeRaws(kTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].asFloat, 120.0f);
    ASSERT_EQ(manager.TakeRaws(kNumerator).size(), 1u);
    EXPECT_EQ(manager.TakeRaws(kNumerator)[0].asInt, 4);
    ASSERT_EQ(manager.TakeRaws(kBarStart).size(), 1u);
    // Playing state goes out as an ordinary controller value, not as a raw one; 0 here because the
    // record has no playing flag.
    ASSERT_EQ(manager.controllerValues.size(), 1u);
    EXPECT_EQ(manager.controllerValues[0].controllerId, kPlaying);
    EXPECT_EQ(manager.controllerValues[0].value, 0.0f);
    const auto position = manager.TakeRaws(kSongPosition);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(position[0].asFloat, 2.0f);

    // The same transport again changes nothing.
    manager.raws.clear();
    // The automator sends only values that differ from the last report, so an identical record
    // yields nothing.
    automator->ForwardHostTransport(record);
    EXPECT_TRUE(manager.raws.empty());
    EXPECT_EQ(manager.controllerValues.size(), 1u);
}

TEST_F(PatchAutomatorTest, StoppedSongPositionIsReportedOnlyWhenItMovesNoticeably)
{
    automator->Start();
    automator->EnableTransportForwarding();
    automator->ForwardHostTransport(Stopped(4.0));
    manager.raws.clear();

    // A move of 0.00005 quarters is not reported while stopped; 0.5 quarters is.
    automator->ForwardHostTransport(Stopped(4.00005));
    EXPECT_TRUE(manager.TakeRaws(kSongPosition).empty());
    automator->ForwardHostTransport(Stopped(4.5));
    ASSERT_EQ(manager.TakeRaws(kSongPosition).size(), 1u);
    EXPECT_EQ(manager.TakeRaws(kSongPosition)[0].asFloat, 4.5f);
}

TEST_F(PatchAutomatorTest, PlayingSendsEachWholeQuarterAtItsSampleAndWrapsAtTheCycleEnd)
{
    automator->Start();
    automator->EnableTransportForwarding();
    TransportRecord record;
    record.ppqPos = 0.9;
    record.flags = kTransportPlaying | kCycleActive | kCyclePositionsValid;
    record.cycleStartPos = 1.0;
    record.cycleEndPos = 1.5;
    automator->ForwardHostTransport(record);
    ASSERT_EQ(manager.controllerValues.size(), 1u);
    // With the playing flag set, the playing state is sent as 1.
    EXPECT_EQ(manager.controllerValues[0].value, 1.0f);
    manager.raws.clear();

    // 120 beats a minute at 48000 Hz: a quarter note every 24000 samples. Quarter 1 is 2400
    // samples away; the cycle end at 1.5 another 12000 on, where the position jumps back to 1.0.
    Run(2400 + 12000 + 96);
    // The 96 extra samples take the run past the jump. Both reports carry 1.0: the whole quarter
    // reached at sample 2400, then the cycle start after the wrap at 14400, each within a sample.
    const auto positions = manager.TakeRaws(kSongPosition);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_NEAR(static_cast<double>(positions[0].time), 2400.0, 1.0);
    EXPECT_NEAR(positions[0].asFloat, 1.0f, 1e-4f);
    EXPECT_NEAR(static_cast<double>(positions[1].time), 14400.0, 1.0);
    EXPECT_NEAR(positions[1].asFloat, 1.0f, 1e-4f);
}

TEST_F(PatchAutomatorTest, StoppingReportsTheHostPositionAndLetsTheModuleSleep)
{
    automator->Start();
    automator->EnableTransportForwarding();
    TransportRecord record;
    record.flags = kTransportPlaying;
    automator->ForwardHostTransport(record);
    Run(64);
    manager.raws.clear();
    manager.controllerValues.clear();

    record.flags = 0;
    record.ppqPos = 8.0;
    // Stopping reports the playing state 0 and the host's position 8.0 straight away, without
    // waiting for a run.
    automator->ForwardHostTransport(record);
    ASSERT_EQ(manager.controllerValues.size(), 1u);
    EXPECT_EQ(manager.controllerValues[0].value, 0.0f);
    const auto positions = manager.TakeRaws(kSongPosition);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].asFloat, 8.0f);
    Run(32);
    // Two slices after stopping, the master no longer counts the automator as awake.
    EXPECT_FALSE(master.IsAwake(automator));
}

TEST_F(PatchAutomatorTest, MidiInReachesThePatchManagerThroughTheChannelFilter)
{
    automator->Start();
    const uint8_t onChannel1[] = {0x90, 60, 100};
    const uint8_t onChannel4[] = {0x93, 60, 100};
    // With no channel set, the channel-1 note passes.
    ug_base::QueuePinEvent(automator, 0, 1, DT_MIDI, onChannel1, 3);
    Run(16);
    // From here only the note whose status has low nibble 3 passes, so of the three notes in total
    // the second channel-1 note is dropped.
    container.SetAutomatorMidiChannel(3);
    ug_base::QueuePinEvent(automator, 16, 1, DT_MIDI, onChannel1, 3);
    ug_base::QueuePinEvent(automator, 16, 1, DT_MIDI, onChannel4, 3);
    Run(16);
    ASSERT_EQ(manager.midi.size(), 2u);
    EXPECT_EQ(manager.midi[0][0], 0x90);
    EXPECT_EQ(manager.midi[1][0], 0x93);
    // The manager sees the automator itself as the source of the MIDI.
    EXPECT_EQ(manager.midiSources[0], static_cast<VoiceControlState*>(automator));
}

TEST_F(PatchAutomatorTest, TuningIsKeptByTheShellAcrossStarts)
{
    // Start stores the 128-entry table of 4-byte values in the shell under the container's handle
    // and HC_VOICE_TUNING, so entry 60 sits at byte offset 240.
    automator->tuning[60] = 12345;
    automator->Start();
    ByteView kept;
    shell.GetPersistentValue(kept, container.handle, HC_VOICE_TUNING, {});
    ASSERT_EQ(kept.size(), 128u * 4u);
    int32_t stored = 0;
    std::memcpy(&stored, kept.data() + 60 * 4, 4);
    EXPECT_EQ(stored, 12345);

    // A later automator of the same container (after a rebuild) takes the kept table.
    ug_container rebuilt;
    rebuilt.audioMaster = &master;
    rebuilt.handle = container.handle;
    rebuilt.patchManagerContainer = &rebuilt;
    rebuilt.SetPatchManager(&manager);
    rebuilt.CreateAutomator();
    auto* later = dynamic_cast<ug_patch_automator*>(rebuilt.PatchAutomator());
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->tuning[60], 60 << 14);
    later->Start();
    EXPECT_EQ(later->tuning[60], 12345);
}

TEST_F(PatchAutomatorTest, SendAllOnPatchChangeReappliesTheProgramAtStart)
{
    *static_cast<uint8_t*>(automator->PlugAt(4)->valuePointer) = 1;
    automator->Start();
    EXPECT_EQ(manager.programsApplied, 1);
}
