// Parameter values across rebuilds, the capture and restore handshake with the audio thread, and
// controller messages reaching the engine on the patch automator's tick.

#include "engine/shell/synth_runtime.h"

#include "engine/automation/ug_patch_automator.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/master/ts_audio_master.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kGain = 100;
constexpr int32_t kPolyphony = 101;
constexpr int32_t kBlockCount = 102;
constexpr int32_t kPlainInt = 103;

std::string valueText(SynthRuntime& runtime, int32_t handle)
{
    auto* parameter = dynamic_cast<dsp_patch_parameter_base*>(runtime.AudioMaster()->FindByHandle(handle));
    return parameter ? parameter->GetValueText(parameter->CurrentPatch(), 0) : "(none)";
}

// One host block of `frames` samples of 1.0 through the patch's channel; returns the last output.
float runBlock(SynthRuntime& runtime, int32_t frames = 64)
{
    std::vector<float> in(static_cast<size_t>(frames), 1.0f), out(static_cast<size_t>(frames), -1.0f);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    runtime.AudioMaster()->ProcessHostBlock(frames, inputs, outputs, 1, 1);
    return out.back();
}

// A "ppc" message from the controller: flag, patch 0, the value bytes.
template <class T> void sendPpc(SynthRuntime& runtime, int32_t handle, T value)
{
    IWriteableQue& queue = runtime.GuiToDspQueue();
    my_msg_que_output_stream stream(queue, handle, que_msg_id::ppc);
    stream << static_cast<int32_t>(1 + 4 + sizeof value) << uint8_t{0} << int32_t{0} << value;
    queue.Send();
}

std::string preset(const char* gain, const char* plain)
{
    std::string text = "<?xml version=\"1.0\" ?><Preset>";
    if (gain)
        text += std::string("<Param id=\"100\" val=\"") + gain + "\"/>";
    if (plain)
        text += std::string("<Param id=\"103\" val=\"") + plain + "\"/>";
    return text + "</Preset>";
}

class PatchStateTest : public ::testing::Test
{
protected:
    PatchStateTest() { runtime.Rebuild(44100, 512, GainPatch(), 0, false); }

    SynthRuntime runtime;
};
} // namespace

TEST_F(PatchStateTest, ParametersDriveTheGraphFromTheStart)
{
    EXPECT_EQ(runBlock(runtime), 0.5f);
    EXPECT_EQ(valueText(runtime, kPolyphony), "4");
    EXPECT_TRUE(runtime.TransportWanted());
}

TEST_F(PatchStateTest, ControllerMessagesArriveOnTheTopAutomatorsTick)
{
    auto* automator =
        dynamic_cast<ug_patch_automator*>(runtime.AudioMaster()->TopContainer()->PatchAutomator());
    ASSERT_NE(automator, nullptr);
    // 44100 Hz in blocks of 128: every 5 blocks, 640 samples.
    EXPECT_EQ(automator->TickInterval(), 640);

    sendPpc(runtime, kGain, 0.25f);
    for (int samples = 0; samples < 640; samples += 64)
        EXPECT_EQ(runBlock(runtime), 0.5f) << "before the tick, at " << samples;
    runBlock(runtime);
    EXPECT_EQ(runBlock(runtime), 0.25f);
}

TEST(SynthRuntimeTickTest, SlowRatesServiceTheQueueEveryInternalBlock)
{
    SynthRuntime runtime;
    runtime.Rebuild(4000, 192, GainPatch(), 0, false);
    auto* automator =
        dynamic_cast<ug_patch_automator*>(runtime.AudioMaster()->TopContainer()->PatchAutomator());
    ASSERT_NE(automator, nullptr);
    EXPECT_EQ(automator->TickInterval(), 96);
}

TEST_F(PatchStateTest, ForcedRebuildCarriesParameterValuesAcross)
{
    sendPpc(runtime, kGain, 0.25f);
    sendPpc(runtime, kPlainInt, int32_t{9});
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    ASSERT_EQ(valueText(runtime, kPlainInt), "9");
    ASSERT_NE(valueText(runtime, kBlockCount), "0");

    runtime.Rebuild(44100, 512, GainPatch(), 0, true);
    EXPECT_EQ(valueText(runtime, kBlockCount), "0"); // a new engine; the count is not carried
    EXPECT_EQ(valueText(runtime, kPlainInt), "9");
    EXPECT_EQ(runBlock(runtime), 0.25f);
}

TEST_F(PatchStateTest, RaisingPolyphonyRequestsARebuildThatKeepsTheNewCount)
{
    sendPpc(runtime, kPolyphony, int32_t{3});
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    EXPECT_FALSE(runtime.ReloadRequested()); // fewer voices need no rebuild

    sendPpc(runtime, kPolyphony, int32_t{6});
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    ASSERT_TRUE(runtime.ReloadRequested());

    runtime.Rebuild(44100, 512, GainPatch(), 0, true);
    EXPECT_FALSE(runtime.ReloadRequested());
    EXPECT_EQ(runtime.AudioMaster()->TopContainer()->Polyphony(), 6);
    EXPECT_EQ(valueText(runtime, kPolyphony), "6");
}

TEST_F(PatchStateTest, CaptureThroughTheAudioThreadEqualsADirectCapture)
{
    sendPpc(runtime, kGain, 0.75f);
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    std::string direct;
    runtime.AudioMaster()->CapturePatchState(direct, false, false);
    ASSERT_NE(direct.find("0.75"), std::string::npos);
    EXPECT_EQ(direct.find("id=\"102\""), std::string::npos); // not saved with presets

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                runBlock(runtime);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    std::string viaAudio;
    runtime.AudioMaster()->CapturePatchState(viaAudio, true, false);
    stop = true;
    audio.join();
    EXPECT_EQ(viaAudio, direct);
}

TEST_F(PatchStateTest, CaptureWithoutBlocksTimesOutAndReadsDirectly)
{
    std::string direct;
    runtime.AudioMaster()->CapturePatchState(direct, false, false);

    const auto start = std::chrono::steady_clock::now();
    std::string viaAudio;
    runtime.AudioMaster()->CapturePatchState(viaAudio, true, false);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(viaAudio, direct);
    EXPECT_GE(waited, std::chrono::milliseconds(450));

    // The withdrawn request is not served later.
    runBlock(runtime);
    std::string again;
    runtime.AudioMaster()->CapturePatchState(again, false, false);
    EXPECT_EQ(again, direct);
}

TEST_F(PatchStateTest, OnlyTheLastRestoreBeforeABlockIsApplied)
{
    runtime.AudioMaster()->RestorePatchState(preset("0.1", "5"), true);
    runtime.AudioMaster()->RestorePatchState(preset("0.3", nullptr), true);
    EXPECT_EQ(valueText(runtime, kGain), "0.5"); // nothing before the next block
    runBlock(runtime);
    EXPECT_EQ(valueText(runtime, kGain), "0.3");
    EXPECT_EQ(valueText(runtime, kPlainInt), "7");
}

TEST_F(PatchStateTest, RestoreWaitingForTheAudioThreadSurvivesARebuild)
{
    runtime.AudioMaster()->RestorePatchState(preset("0.2", "11"), true);
    runtime.Rebuild(44100, 512, GainPatch(), 0, true);
    EXPECT_EQ(valueText(runtime, kPlainInt), "11");
    EXPECT_EQ(runBlock(runtime), 0.2f);
}

TEST_F(PatchStateTest, DirectRestoreAppliesAtOnce)
{
    runtime.AudioMaster()->RestorePatchState(preset(nullptr, "12"), false);
    EXPECT_EQ(valueText(runtime, kPlainInt), "12");
}

TEST_F(PatchStateTest, ShellCaptureAsksTheNewEngineWhenTheAudioThreadRebuildsMeanwhile)
{
    std::string expected;
    runtime.CapturePatchState(expected, false);
    ASSERT_NE(expected.find("id=\"103\""), std::string::npos);

    std::atomic<bool> stop{false};
    std::atomic<int> rebuilds{0};
    runtime.RequestReload();
    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                if (runtime.ReloadRequested())
                {
                    // Give the capture time to ask the old engine first.
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    runtime.Rebuild(44100, 512, GainPatch(), 0, true);
                    rebuilds.fetch_add(1);
                }
                runBlock(runtime);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    std::string captured;
    runtime.CapturePatchState(captured, true);
    stop = true;
    audio.join();
    EXPECT_EQ(rebuilds.load(), 1);
    EXPECT_EQ(captured, expected);
}

TEST_F(PatchStateTest, ShellRestoreGoesToTheCurrentEngine)
{
    runtime.RestorePatchState(preset("0.4", "21"), true);
    EXPECT_EQ(valueText(runtime, kPlainInt), "7");
    runBlock(runtime);
    EXPECT_EQ(valueText(runtime, kPlainInt), "21");
    runtime.RestorePatchState(preset(nullptr, "22"), false);
    EXPECT_EQ(valueText(runtime, kPlainInt), "22");

    SynthRuntime empty;
    std::string text = "left over";
    empty.CapturePatchState(text, true);
    EXPECT_TRUE(text.empty());
    empty.RestorePatchState(preset("0.4", "21"), true);
}
