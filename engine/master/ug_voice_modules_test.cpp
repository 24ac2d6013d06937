/*
 * These tests cover the modules that manage voices. A voice monitor on a one-voice container
 * releases a silent released voice, later suspends it, and reports its loudness. The hold pedal
 * and a held key keep that voice playing. Poly-to-mono outputs the most recently activated voice
 * that is still active. The voice combiner is checked by its flags and pins. MonitorBench wires
 * the container, voice, monitor and parameter setter, and Block drives one audio block through the
 * fake master in slices.
 */
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/events/samp_block.h"
#include "engine/master/testing/voice_test_types.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"
#include "engine/voices/ug_poly_to_mono.h"
#include "engine/voices/ug_voice_combiner.h"
#include "engine/voices/ug_voice_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A container with one voice watched by a monitor, on a fake audio master.
struct MonitorBench
{
    // The monitor's voice number 1 matches the voice created with number 1. The voice is added
    // before the monitor is attached to it.
    explicit MonitorBench(float sampleRate = 44100.0f, int32_t blockSize = 32)
    {
        RegisterVoiceTestTypes();
        master.sampleRate = sampleRate;
        master.blockSize = blockSize;
        container.audioMaster = &master;
        voice = new Voice(&container, &container, 1);
        container.voices.push_back(voice);
        monitor = new ug_voice_monitor();
        monitor->voice = 1;
        container.AddModuleToVoice(voice, monitor);
        monitor->AttachHelperModule(&container);
        monitor->Start();
        // The container's parameter setter passes the monitor's requests to the voice list.
        container.PatchParameterSetter()->Start();
        voice->audioMaster = &master;
        // The voice plays a released note whose sound has stopped.
        voice->state = voice_state::kPlaying;
        // A release time other than kKeyHeld marks the note as released.
        voice->releaseTime = 10;
        // This queued event tells the monitor its input is not streaming, which means silence.
        monitor->QueueEvent(new TimedEvent(0, event_kind::kNotStreaming, 1));
    }
    // Slices are at most 16 samples. A block of 32 runs as 16 + 16, and a block of 40 would run as
    // 16 + 16 + 8.
    void Block()
    {
        for (int32_t done = 0; done < master.blockSize; done += 16)
            master.RunSlice(std::min(16, master.blockSize - done));
    }

    FakeAudioMaster master;
    ug_container container;
    Voice* voice;
    ug_voice_monitor* monitor;
};
} // namespace

TEST(VoiceMonitor, ReportsAboutEveryTenMilliseconds)
{
    // Ten milliseconds at 44.1 kHz is 441 samples. 441 / 32 ≈ 13.8 gives 13 blocks, and 441 / 512
    // is below one yet still gives 1.
    EXPECT_EQ(MonitorBench(44100.0f, 32).monitor->ReportInterval(), 13);
    EXPECT_EQ(MonitorBench(44100.0f, 512).monitor->ReportInterval(), 1);
}

// The sequence is: the first block asks for the release, the second finds the voice released with
// activity 0, and the third suspends both the voice and the monitor.
TEST(VoiceMonitor, ASilentReleasedVoiceIsReleasedAfterOneBlockAndResetOneBlockLater)
{
    MonitorBench bench;
    bench.Block();
    EXPECT_EQ(bench.voice->state, voice_state::kPlaying) << "the release is asked for at the block's end";
    bench.Block();
    EXPECT_EQ(bench.voice->state, voice_state::kReleased);
    EXPECT_EQ(bench.voice->active, 0.0f);
    bench.Block();
    EXPECT_EQ(bench.voice->state, voice_state::kSuspended) << "reset after a block of silence";
    EXPECT_TRUE(bench.monitor->flags & module_flags::kSuspended);
}

TEST(VoiceMonitor, TheHoldPedalKeepsAFullyActiveVoice)
{
    MonitorBench bench;
    // Four blocks under the pedal are more than the three that suspend the voice in the test
    // above.
    bench.container.holdPedal = true;
    for (int i = 0; i < 4; ++i)
        bench.Block();
    EXPECT_EQ(bench.voice->state, voice_state::kPlaying);

    // Without the pedal the voice goes.
    bench.container.holdPedal = false;
    for (int i = 0; i < 4; ++i)
        bench.Block();
    EXPECT_EQ(bench.voice->state, voice_state::kSuspended);
}

TEST(VoiceMonitor, AHeldVoiceIsNeverReleased)
{
    MonitorBench bench;
    // kKeyHeld marks a key still down, so silence alone never releases the voice.
    bench.voice->releaseTime = kKeyHeld;
    for (int i = 0; i < 4; ++i)
        bench.Block();
    EXPECT_EQ(bench.voice->state, voice_state::kPlaying);
}

TEST(VoiceMonitor, ItsActivityReportReachesTheVoice)
{
    // The voice sounds at peak 0.5 (an alternating signal); the report at the end of the interval
    // (13 blocks of 32 at 44.1 kHz) gives the voice that loudness.
    MonitorBench bench;
    // The key is held so the voice stays playing through all 14 blocks.
    bench.voice->releaseTime = kKeyHeld;
    auto* source = new StoredTestModule(std::vector<TestPin>{{u"Out", DIR_OUT, DT_VOLTS}});
    source->audioMaster = &bench.master;
    source->CreatePlugsFromDescription();
    source->CreateAllPlugStorage();
    bench.container.AddModule(source);
    // Plug 1 is the monitor's signal input.
    UPlug* input = bench.monitor->PlugAt(1);
    ug_base::ConnectPlugs(source, source->plugs[0], input);
    ASSERT_NE(input->SampleBlock(), nullptr);
    for (int32_t i = 0; i < bench.master.blockSize; ++i)
        input->SampleBlock()->samples[i] = i % 2 ? -0.5f : 0.25f;
    // A streaming event replaces the not-streaming one queued by the bench, so the monitor reads
    // the signal.
    bench.monitor->QueueEvent(new TimedEvent(0, event_kind::kStreaming, 1));
    // Fourteen blocks is one block past the 13-block report interval.
    for (int32_t i = 0; i < 14; ++i)
        bench.Block();
    EXPECT_EQ(bench.voice->activity, 0.5f);
}

TEST(PolyToMono, OutputsTheMostRecentlyActivatedVoiceStillActive)
{
    FakeAudioMaster master;
    master.blockSize = 8;
    ug_poly_to_monoB mono;
    mono.audioMaster = &master;
    mono.CreatePlugsFromDescription();
    // A copy of plug 2 becomes plug 3, the input for voice index 1.
    mono.AddPlug(new UPlug(&mono, *mono.plugs[2])); // input of voice index 1
    mono.AllocateAudioBuffers();

    // Two voices: their companions report on "LastVoice", their signals reach inputs 2 and 3.
    std::vector<std::unique_ptr<TestModule>> voices;
    for (int32_t v = 0; v < 2; ++v)
    {
        auto voice = std::make_unique<TestModule>(
            std::vector<TestPin>{{u"Out", DIR_OUT, DT_VOLTS}, {u"Last", DIR_OUT, DT_MIDI}});
        voice->audioMaster = &master;
        voice->CreatePlugsFromDescription();
        voice->CreateAllPlugStorage();
        voice->plugs[0]->SampleBlock()->Fill(v == 0 ? 0.1f : 0.2f);
        ug_base::ConnectPlugs(voice.get(), voice->plugs[0], mono.plugs[static_cast<size_t>(2 + v)]);
        // Both voices' "Last" outputs feed plug 1. Their signals go to inputs 2 and 3, filled with
        // 0.1 and 0.2.
        ug_base::ConnectPlugs(voice.get(), voice->plugs[1], mono.plugs[1]);
        mono.plugs[static_cast<size_t>(2 + v)]->streamState = stream_state::kStreaming;
        voices.push_back(std::move(voice));
    }
    mono.Start();

    // Each call dispatches a three-byte message of 0xF0, a voice index and an active flag, at the
    // given time.
    auto activity = [&](int64_t time, uint8_t voiceIndex, uint8_t active)
    {
        const uint8_t message[3] = {0xF0, voiceIndex, active};
        std::unique_ptr<TimedEvent> event(TimedEvent::WithPayload(time, event_kind::kMidi, 1, message, 3));
        mono.DispatchEvent(event.get());
    };
    // Each call runs one 8-sample pass and returns sample 3 of the output.
    auto output = [&]
    {
        (mono.*mono.processRoutine)(0, 8);
        return mono.plugs[0]->SampleBlock()->samples[3];
    };

    // Voice 1, activated last, wins. When it goes inactive, voice 0 takes over, and with neither
    // active the current voice is -1.
    activity(100, 0, 1);
    activity(200, 1, 1);
    EXPECT_EQ(mono.CurrentVoice(), 1);
    EXPECT_EQ(output(), 0.2f);
    activity(300, 1, 0);
    EXPECT_EQ(mono.CurrentVoice(), 0);
    EXPECT_EQ(output(), 0.1f);
    activity(400, 0, 0);
    EXPECT_EQ(mono.CurrentVoice(), -1);
    EXPECT_EQ(output(), 0.0f) << "silence when no voice is active";
    // With no voice to follow, the output is marked static.
    EXPECT_EQ(mono.plugs[0]->streamState, stream_state::kStatic);
}

// The combiner must carry both the aggregator and the SIMD flags, and its second pin is an adder
// input.
TEST(VoiceCombiner, IsAnAdderThatStopsVoicePropagation)
{
    ug_voice_combiner combiner;
    EXPECT_EQ(combiner.flags & (module_flags::kPolyphonicAggregator | module_flags::kSimdOverwritesBufferEnd),
              module_flags::kPolyphonicAggregator | module_flags::kSimdOverwritesBufferEnd);
    PinDescriptionList pins;
    combiner.DescribePins(pins);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_TRUE(pins[1]->Flags() & PF_ADDER_INPUT);
}
