/*
 * These tests build a patch whose first container passes audio and MIDI straight through, drive it
 * through EngineDriver as a plugin host would, and check what reaches the host's buffers and MIDI
 * output. They cover odd host block sizes, more or fewer host channels than the patch has pins,
 * missing buffers, interleaved buffers, and MIDI time stamps. Each input is a ramp of distinct
 * values, so any misrouted, shifted or unwritten sample changes the compared vector.
 */
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/master/ug_vst_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A patch whose first container passes each of its `channels` audio inputs straight to the output
// of the same number, and its MIDI input to its MIDI output.
std::string throughPatch(int inputs, int outputs)
{
    std::string lines;
    for (int i = 0; i < std::min(inputs, outputs); ++i)
        lines += LineElement(3, i, 3, inputs + i);
    // With unequal counts, only the first min(inputs, outputs) channels are wired; the MIDI line
    // always follows the last audio output.
    lines += LineElement(3, inputs + outputs, 3, inputs + outputs + 1);
    return PatchDocument(FirstContainer(inputs, outputs, true, true, {}, lines));
}

EngineDriver makeDriver(const std::string& document, int32_t maxBlock = 64)
{
    // The test module types are registered before each engine is built, so every test can stand
    // alone.
    RegisterMasterTestTypes();
    return EngineDriver(document, {.sampleRate = 48000.0f, .maxBlockSize = maxBlock});
}

// Ramp values count up by one from start, e.g. ramp(3, 1.0f) is {1, 2, 3}, so no two samples in
// one channel are equal.
std::vector<float> ramp(size_t length, float start)
{
    std::vector<float> signal(length);
    for (size_t i = 0; i < length; ++i)
        signal[i] = start + static_cast<float>(i);
    return signal;
}
} // namespace

TEST(PluginIo, InputsAreCopiedToOutputsAcrossOddHostBlocks)
{
    EngineDriver driver = makeDriver(throughPatch(2, 2));
    ASSERT_EQ(driver.InputCount(), 2);
    ASSERT_EQ(driver.OutputCount(), 2);
    const std::vector<std::vector<float>> inputs = {ramp(500, 1.0f), ramp(500, 1000.0f)};
    // The sizes include a single frame and the full maxBlock of 64. The outputs are compared as
    // whole 500-sample vectors, so every sample must pass with no delay or loss at block
    // boundaries.
    const std::vector<int32_t> blocks = {17, 64, 1, 33};
    const auto outputs = driver.Render(inputs, blocks);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], inputs[0]);
    EXPECT_EQ(outputs[1], inputs[1]);
}

TEST(PluginIo, PatchInputsBeyondTheHostsChannelsReadTheFirstHostChannel)
{
    EngineDriver driver = makeDriver(throughPatch(4, 4));
    const std::vector<std::vector<float>> inputs = {ramp(100, 1.0f), ramp(100, 500.0f)};
    const auto outputs = driver.Render(inputs, std::vector<int32_t>{64});
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_EQ(outputs[1], inputs[1]);
    // The patch has 4 inputs but the host gives 2: patch inputs 2 and 3 both read host channel 0.
    EXPECT_EQ(outputs[2], inputs[0]);
    EXPECT_EQ(outputs[3], inputs[0]);
}

TEST(PluginIo, PatchOutputsBeyondTheHostsChannelsAreDiscarded)
{
    EngineDriver driver = makeDriver(throughPatch(4, 4));
    const std::vector<float> in0 = ramp(64, 1.0f), in1 = ramp(64, 100.0f), in2 = ramp(64, 200.0f),
                             in3 = ramp(64, 300.0f);
    // Prefilling with -1 shows whether the engine wrote every frame.
    std::vector<float> out0(64, -1.0f), out1(64, -1.0f);
    const std::vector<const float*> inputs = {in0.data(), in1.data(), in2.data(), in3.data()};
    const std::vector<float*> outputs = {out0.data(), out1.data()};
    driver.ProcessBlock(64, inputs, outputs);
    EXPECT_EQ(out0, in0);
    EXPECT_EQ(out1, in1);
}

TEST(PluginIo, WithoutHostChannelsInputsAreSilentAndOutputsGoNowhere)
{
    EngineDriver driver = makeDriver(throughPatch(2, 2));
    // A first block with no buffers at all must process without touching any host memory.
    driver.ProcessBlock(64, {}, {});
    std::vector<float> out0(64, -1.0f), out1(64, -1.0f);
    const std::vector<float*> outputs = {out0.data(), out1.data()};
    // With outputs but no inputs, the patch inputs carry silence, so the -1 prefill must become
    // zeros.
    driver.ProcessBlock(64, {}, outputs);
    EXPECT_EQ(out0, std::vector<float>(64, 0.0f));
    EXPECT_EQ(out1, std::vector<float>(64, 0.0f));
}

TEST(PluginIo, InterleavedHostBuffersAreReadAndWrittenWithTheirStride)
{
    EngineDriver driver = makeDriver(throughPatch(2, 2));
    std::vector<float> interleavedIn(2 * 40), interleavedOut(2 * 40, 0.0f);
    for (size_t i = 0; i < interleavedIn.size(); ++i)
        interleavedIn[i] = static_cast<float>(i);
    // Channel 1 starts one float after channel 0 in the same buffer, so both channels read and
    // write with a stride of 2.
    const float* inputs[2] = {interleavedIn.data(), interleavedIn.data() + 1};
    float* outputs[2] = {interleavedOut.data(), interleavedOut.data() + 1};
    driver.Master().ProcessHostBlock(25, inputs, outputs, 2, 2, 2, 2);
    driver.Master().ProcessHostBlock(15, inputs, outputs, 2, 2, 2, 2);
    // The second block starts again at the pointers given: its 15 frames overwrite the first 15.
    for (size_t i = 0; i < 2 * 25; ++i)
        EXPECT_EQ(interleavedOut[i], interleavedIn[i]) << i;
}

TEST(PluginIo, HostMidiReachesTheOutputRingAtItsSample)
{
    EngineDriver driver = makeDriver(throughPatch(1, 1));
    EXPECT_TRUE(driver.WantsMidiInput());
    driver.ProcessBlock(64, {}, {});
    const std::vector<uint8_t> note = {0x90, 60, 100};
    const std::vector<uint8_t> sysEx = {0xF0, 1, 2, 3, 4, 5, 0xF7};
    driver.QueueMidi(10, note);
    driver.QueueMidi(50, sysEx);
    // The notes are queued at offsets 10 and 50 within this second 64-frame block.
    driver.ProcessBlock(64, {}, {});

    const auto messages = driver.TakeMidiOutput();
    ASSERT_EQ(messages.size(), 2u);
    // Output times count from the start of processing: 64 frames of the first block plus offset 10
    // gives 74, and 64 + 50 gives 114.
    EXPECT_EQ(messages[0].time, 74);
    EXPECT_EQ(messages[0].bytes, note);
    EXPECT_EQ(messages[1].time, 114);
    EXPECT_EQ(messages[1].bytes, sysEx);
    // Taking the output empties it, so a second call returns nothing.
    EXPECT_TRUE(driver.TakeMidiOutput().empty());
}

TEST(PluginIo, APatchWithoutAudioInputsHasAnInputModuleThatSleeps)
{
    EngineDriver driver = makeDriver(PatchDocument(FirstContainer(0, 1, false, false, {}, {})));
    EXPECT_EQ(driver.InputCount(), 0);
    EXPECT_EQ(driver.OutputCount(), 1);
    EXPECT_FALSE(driver.WantsMidiInput());
    std::vector<float> out(64, -1.0f);
    const std::vector<float*> outputs = {out.data()};
    driver.ProcessBlock(64, {}, outputs);
    // With no audio inputs, the plugin input module is put to sleep, and the lone output stays
    // silent.
    EXPECT_FALSE(driver.Master().IsAwake(driver.Master().PluginInput()));
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}
