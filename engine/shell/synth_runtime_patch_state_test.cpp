// Parameter values across rebuilds, capture and restore between the audio thread's blocks, rebuilds
// the engine asks for, and controller messages reaching the engine on the patch automator's tick.

#include "engine/shell/synth_runtime.h"

#include "engine/automation/ug_patch_automator.h"
#include "engine/core/i_ts_shell_dsp.h"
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
    // A third has no short decimal text: the value crosses whole, not as a preset would print it.
    const float third = 1.0f / 3.0f;
    sendPpc(runtime, kGain, third);
    sendPpc(runtime, kPlainInt, int32_t{9});
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    ASSERT_EQ(valueText(runtime, kPlainInt), "9");
    ASSERT_NE(valueText(runtime, kBlockCount), "0");

    runtime.Rebuild(44100, 512, GainPatch(), 0, true);
    EXPECT_EQ(valueText(runtime, kBlockCount), "0"); // a new engine; the count is not carried
    EXPECT_EQ(valueText(runtime, kPlainInt), "9");
    EXPECT_EQ(runBlock(runtime), third);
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

// An audio thread running host blocks as the processor does, until stopped; counts its blocks,
// the silent ones among them (no master to run), and the masters it ran.
class AudioThread
{
public:
    explicit AudioThread(SynthRuntime& runtime) : runtime_(runtime), thread_([this] { Loop(); }) {}
    ~AudioThread() { Stop(); }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Waits until the thread ran `count` more blocks.
    void WaitForBlocks(int count)
    {
        const int target = blocks_.load() + count;
        while (blocks_.load() < target)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Blocks() const { return blocks_.load(); }
    int SilentBlocks() const { return silent_.load(); }
    // Only after Stop.
    const std::vector<TsAudioMaster*>& MastersRun() const { return mastersRun_; }

private:
    void Loop()
    {
        std::vector<float> in(64, 1.0f), out(64);
        const float* inputs[] = {in.data()};
        float* outputs[] = {out.data()};
        while (!stop_.load())
        {
            {
                const SynthRuntime::Block block(runtime_);
                if (TsAudioMaster* master = block.Master())
                {
                    if (mastersRun_.empty() || mastersRun_.back() != master)
                        mastersRun_.push_back(master);
                    master->ProcessEnteredBlock(64, inputs, outputs, 1, 1);
                }
                else
                    silent_.fetch_add(1);
            }
            blocks_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    SynthRuntime& runtime_;
    std::atomic<bool> stop_{false};
    std::atomic<int> blocks_{0};
    std::atomic<int> silent_{0};
    std::vector<TsAudioMaster*> mastersRun_;
    std::thread thread_;
};

TEST_F(PatchStateTest, CaptureWhileBlocksRunEqualsACaptureWhileStopped)
{
    sendPpc(runtime, kGain, 0.75f);
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    std::string stopped;
    runtime.CapturePatchState(stopped);
    ASSERT_NE(stopped.find("0.75"), std::string::npos);
    EXPECT_EQ(stopped.find("id=\"102\""), std::string::npos); // not saved with presets

    AudioThread audio(runtime);
    audio.WaitForBlocks(3);
    std::string running;
    runtime.CapturePatchState(running);
    audio.WaitForBlocks(3);
    audio.Stop();
    EXPECT_EQ(running, stopped);
    EXPECT_EQ(audio.SilentBlocks(), 0);
}

TEST_F(PatchStateTest, CaptureWithoutRunningBlocksDoesNotWait)
{
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    runtime.CapturePatchState(text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_NE(text.find("id=\"103\""), std::string::npos);
}

TEST_F(PatchStateTest, RestoreWhileBlocksRunAppliesBetweenTwoBlocks)
{
    AudioThread audio(runtime);
    audio.WaitForBlocks(3);
    runtime.RestorePatchState(preset("0.3", "21"));
    // Applied before the call returns, so every later block and capture sees it.
    std::string captured;
    runtime.CapturePatchState(captured);
    EXPECT_NE(captured.find("<Param id=\"103\" val=\"21\""), std::string::npos);
    audio.WaitForBlocks(3);
    audio.Stop();
    EXPECT_EQ(audio.SilentBlocks(), 0);
    EXPECT_EQ(valueText(runtime, kGain), "0.3");
    EXPECT_EQ(runBlock(runtime), 0.3f);
}

TEST_F(PatchStateTest, RestoredValuesSurviveARebuild)
{
    runtime.RestorePatchState(preset("0.2", "11"));
    runtime.Rebuild(44100, 512, GainPatch(), 0, true);
    EXPECT_EQ(valueText(runtime, kPlainInt), "11");
    EXPECT_EQ(runBlock(runtime), 0.2f);
}

TEST_F(PatchStateTest, MasterRestoreAppliesAtOnce)
{
    runtime.AudioMaster()->RestorePatchState(preset(nullptr, "12"));
    EXPECT_EQ(valueText(runtime, kPlainInt), "12");
}

TEST_F(PatchStateTest, RebuildTheEngineAsksForIsBuiltOnTheWorkerAndTakenOverAtABlockStart)
{
    const float third = 1.0f / 3.0f;
    sendPpc(runtime, kGain, third);
    sendPpc(runtime, kPlainInt, int32_t{9});
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    TsAudioMaster* old = runtime.AudioMaster();

    AudioThread audio(runtime);
    audio.WaitForBlocks(2);
    sendPpc(runtime, kPolyphony, int32_t{6}); // more voices than built: the engine asks for a rebuild
    while (runtime.AudioMaster() == old)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime.WaitForWorker();
    audio.WaitForBlocks(3);
    std::string captured;
    runtime.CapturePatchState(captured); // the running engine is read between two blocks
    audio.Stop();

    ASSERT_EQ(audio.MastersRun().size(), 2u);
    EXPECT_EQ(audio.SilentBlocks(), 0);
    EXPECT_EQ(audio.MastersRun().front(), old);
    EXPECT_EQ(audio.MastersRun().back(), runtime.AudioMaster());
    EXPECT_FALSE(runtime.ReloadRequested());
    EXPECT_EQ(runtime.AudioMaster()->TopContainer()->Polyphony(), 6);
    EXPECT_EQ(valueText(runtime, kPlainInt), "9");
    EXPECT_NE(captured.find("<Param id=\"103\" val=\"9\""), std::string::npos);
    EXPECT_EQ(runBlock(runtime), third);
}

TEST_F(PatchStateTest, ValuesTheOldMasterTakesOnWhileTheNewOneIsBuiltAreCarriedAcross)
{
    TsAudioMaster* old = runtime.AudioMaster();
    old->Shell()->RequestReload();
    // Blocks run back to back, each giving the old master new values as a controller change
    // would, until a block takes the new master over: the worker copied the values at one of
    // these blocks and built meanwhile.
    std::vector<float> in(64, 1.0f), out(64);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    int32_t last = 0;
    int silent = 0;
    for (;;)
    {
        const SynthRuntime::Block block(runtime);
        TsAudioMaster* master = block.Master();
        if (!master)
        {
            ++silent;
            continue;
        }
        if (master != old)
            break;
        ++last;
        for (const auto& [handle, text] :
             {std::pair{kPlainInt, std::to_string(last)}, std::pair{kGain, std::to_string(0.001 * last)}})
        {
            auto* parameter = dynamic_cast<dsp_patch_parameter_base*>(master->FindByHandle(handle));
            if (parameter->SetValueFromText(text, 0, 0))
                parameter->Apply(false, 0, false);
        }
        master->ProcessEnteredBlock(64, inputs, outputs, 1, 1);
    }
    runtime.WaitForWorker();

    EXPECT_EQ(silent, 0);
    EXPECT_GT(last, 1);
    EXPECT_EQ(valueText(runtime, kPlainInt), std::to_string(last));
    for (int i = 0; i < 12; ++i)
        runBlock(runtime);
    EXPECT_FLOAT_EQ(runBlock(runtime), 0.001f * static_cast<float>(last));
}

TEST_F(PatchStateTest, AStateRestoredBeforeTheFirstBuildWaitsForItAndTheLastOneCounts)
{
    SynthRuntime early;
    std::string text = "left over";
    early.CapturePatchState(text);
    EXPECT_TRUE(text.empty());
    early.RestorePatchState(preset("0.2", "5"));
    early.RestorePatchState(preset("0.4", "21"));
    EXPECT_EQ(early.AudioMaster(), nullptr);
    early.CapturePatchState(text);
    EXPECT_EQ(text, preset("0.4", "21"));

    early.Rebuild(44100, 512, GainPatch(), 0, false);
    EXPECT_EQ(valueText(early, kGain), "0.4");
    EXPECT_EQ(valueText(early, kPlainInt), "21");
    EXPECT_FLOAT_EQ(runBlock(early), 0.4f);
    // Applied once: a rebuild carries the engine's values, not the text.
    early.RestorePatchState(preset("0.7", nullptr));
    early.Rebuild(48000, 512, GainPatch(), 0, false);
    EXPECT_EQ(valueText(early, kGain), "0.7");
}

// Before the first build the shell keeps the text for it; a text that is no state (another root,
// no XML at all, XML cut short, nothing) is refused and leaves the good one waiting.
TEST(PendingPatchStateTest, ATextThatIsNoStateLeavesTheWaitingStateAsItIs)
{
    const std::string good = preset("0.4", "21");
    const char* const notStates[] = {"<Other/>", "<Other><Param id=\"100\" val=\"0.9\"/></Other>", "garbage",
                                     "<Preset><Param id=\"100\"", ""};
    for (const char* notState : notStates)
    {
        SynthRuntime fresh;
        ASSERT_TRUE(fresh.RestorePatchState(good));
        EXPECT_FALSE(fresh.RestorePatchState(notState)) << notState;
        std::string text;
        fresh.CapturePatchState(text);
        EXPECT_EQ(text, good) << notState;
        fresh.Rebuild(44100, 512, GainPatch(), 0, false);
        EXPECT_EQ(valueText(fresh, kGain), "0.4") << notState;
        EXPECT_EQ(valueText(fresh, kPlainInt), "21") << notState;
    }
}
