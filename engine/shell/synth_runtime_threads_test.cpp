// The runtime shell with real threads, as a plug-in runs it: an audio thread processes host blocks
// (the shell's worker rebuilds the engine when it asks for it, and the audio thread takes the new
// one over), a controller thread sends parameter changes and saves the state, and a message
// thread, woken by the shell, drains what the engine sends back. Run under ThreadSanitizer in the
// sanitizer build.

#include "engine/shell/synth_runtime.h"

#include "engine/events/transport_record.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/master/ts_audio_master.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/shell/i_shell_services.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace synth_runtime_threads_test
{

namespace
{
constexpr int32_t kGain = 100;
constexpr int32_t kPolyphony = 101;
constexpr int32_t kBlockCount = 102;
constexpr int32_t kHostBlock = 512;

// The processor's message thread: woken by the shell after blocks that left bytes in the queue, it
// takes every readable range of the ring.
class MessageThread final : public IShellServices
{
public:
    explicit MessageThread(DspToGuiQueue& queue) : queue_(queue), thread_([this] { Loop(); }) {}
    ~MessageThread() { Stop(); }

    void WakeMessageSender() override
    {
        std::lock_guard lock(mutex_);
        wake_.notify_one();
    }

    // Stops the thread, then takes what is left; returns every byte received.
    std::vector<uint8_t> Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
        Drain();
        return received_;
    }

private:
    void Loop()
    {
        for (;;)
        {
            Drain();
            std::unique_lock lock(mutex_);
            if (stop_)
                return;
            wake_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    void Drain()
    {
        for (int32_t readable = queue_.ReadableBytes(); readable > 0; readable = queue_.ReadableBytes())
        {
            const auto range = queue_.ContiguousReadable();
            received_.insert(received_.end(), range.begin(), range.end());
            queue_.Skip(static_cast<int32_t>(range.size()));
        }
    }

    DspToGuiQueue& queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<uint8_t> received_;
    std::thread thread_;
};

template <class T> void sendPpc(IWriteableQue& queue, int32_t handle, T value)
{
    my_msg_que_output_stream stream(queue, handle, que_msg_id::ppc);
    stream << static_cast<int32_t>(1 + 4 + sizeof value) << uint8_t{0} << int32_t{0} << value;
    queue.Send();
}

// One host block as the processor runs it; the last output sample (0 for a silent block). Counts
// the masters the blocks ran.
float runBlock(SynthRuntime& runtime, const TransportRecord* transport = nullptr,
               std::vector<TsAudioMaster*>* mastersRun = nullptr)
{
    static thread_local std::vector<float> in(kHostBlock, 1.0f), out(kHostBlock);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    const SynthRuntime::Block block(runtime);
    TsAudioMaster* master = block.Master();
    if (!master)
        return 0.0f;
    if (mastersRun && (mastersRun->empty() || mastersRun->back() != master))
        mastersRun->push_back(master);
    if (transport && runtime.TransportWanted())
        master->UpdateTransport(*transport);
    master->ProcessEnteredBlock(kHostBlock, inputs, outputs, 1, 1);
    return out.back();
}
} // namespace

TEST(SynthRuntimeThreadsTest, AudioControllerAndMessageThreadsRunTogetherAcrossARebuild)
{
    const std::string patch = GainPatch();
    SynthRuntime runtime;
    runtime.Rebuild(44100, kHostBlock, patch, 0, false);
    MessageThread messages(runtime.DspToGuiQueueForReader());
    runtime.SetShellServices(&messages);

    constexpr int kGainMessages = 120;
    const auto lastGain = [](int i) { return 0.01f * static_cast<float>(i); };
    std::atomic<bool> controllerDone{false};
    std::atomic<int> latencyReads{0};
    std::string savedState;

    std::thread controller(
        [&]
        {
            IWriteableQue& queue = runtime.GuiToDspQueue();
            for (int i = 1; i <= kGainMessages; ++i)
            {
                sendPpc(queue, kGain, lastGain(i));
                if (i == kGainMessages / 2)
                    sendPpc(queue, kPolyphony, int32_t{6}); // more voices than built: a rebuild
                if (i == kGainMessages / 2 + 1)
                    runtime.CapturePatchState(savedState); // the host saves while processing
                if (runtime.Latency() == 0)
                    latencyReads.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            controllerDone = true;
        });

    std::vector<TsAudioMaster*> mastersRun;
    std::thread audio(
        [&]
        {
            TransportRecord transport;
            transport.tempo = 128.0;
            int blocksAfterController = 0;
            while (blocksAfterController < 20 || runtime.ReloadRequested())
            {
                runBlock(runtime, &transport, &mastersRun);
                transport.ppqPos += kHostBlock * 128.0 / 60.0 / 44100.0;
                if (controllerDone.load())
                    ++blocksAfterController;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    controller.join();
    audio.join();
    runtime.WaitForWorker();
    // Blocks take over the master the worker may have left meanwhile and serve the last messages.
    for (int i = 0; i < 20; ++i)
        runBlock(runtime, nullptr, &mastersRun);
    const std::vector<uint8_t> received = messages.Stop();
    runtime.SetShellServices(nullptr);

    // One rebuild, on the worker, with the new voice count and the latest gain carried into the new
    // engine, which the audio thread took over.
    EXPECT_EQ(mastersRun.size(), 2u);
    EXPECT_FALSE(runtime.ReloadRequested());
    EXPECT_EQ(runtime.AudioMaster(), mastersRun.back());
    EXPECT_EQ(runtime.AudioMaster()->TopContainer()->Polyphony(), 6);
    EXPECT_EQ(runBlock(runtime), lastGain(kGainMessages));
    EXPECT_EQ(latencyReads.load(), kGainMessages);
    EXPECT_NE(savedState.find("<Param id=\"100\""), std::string::npos);

    // The controller side got whole messages only: block counts of the gain module.
    size_t position = 0;
    int blockCounts = 0;
    while (position + sizeof(QueMessageHeader) <= received.size())
    {
        QueMessageHeader header{};
        std::memcpy(&header, received.data() + position, sizeof header);
        ASSERT_EQ(header.id, que_msg_id::ppc) << "at byte " << position;
        ASSERT_EQ(header.handle, kBlockCount) << "at byte " << position;
        ASSERT_GE(header.size, 0);
        position += sizeof header + static_cast<size_t>(header.size);
        ++blockCounts;
    }
    EXPECT_EQ(position, received.size());
    EXPECT_GT(blockCounts, 0);
}

// A call that carries only parameter changes (a host's flush while it does not play, a VST 2.4 save
// handing its edits over) is no sign that processing goes on: a capture right after it runs at once
// instead of waiting three host blocks for a block to serve it.
TEST(SynthRuntimeThreadsTest, ACallWithoutSamplesDoesNotHoldACaptureBack)
{
    SynthRuntime runtime;
    runtime.Rebuild(44100, 4096, GainPatch(), 0, false); // three blocks last 279 ms
    {
        const SynthRuntime::Block flush(runtime, false);
        ASSERT_NE(flush.Master(), nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    std::string state;
    runtime.CapturePatchState(state);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_FALSE(state.empty());
}

// A copy of the state posted while a block runs is done at the end of a block that begins after
// it, not of the one running: that block may have read its parameter changes before the caller's
// edits came, and a copy at its end would lack them.
TEST(SynthRuntimeThreadsTest, ACapturePostedDuringABlockWaitsForABlockThatBeginsAfterIt)
{
    SynthRuntime runtime;
    runtime.Rebuild(44100, 4096, GainPatch(), 0, false); // three blocks last 279 ms
    std::optional<SynthRuntime::Block> running(std::in_place, runtime);
    ASSERT_NE(running->Master(), nullptr);
    std::atomic<bool> captured{false};
    std::string state;
    std::thread saver(
        [&]
        {
            runtime.CapturePatchState(state);
            captured.store(true);
        });
    // The saver posts its copy while the block runs, then the block ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(captured.load()) << "done at the end of the block running when it was posted";
    {
        const SynthRuntime::Block next(runtime);
    }
    saver.join();
    EXPECT_TRUE(captured.load());
    EXPECT_FALSE(state.empty());
}

} // namespace synth_runtime_threads_test
