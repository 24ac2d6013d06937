// Real time: the processor on the shipped patch allocates nothing in any process call of a render,
// the first one included. The render runs on an audio thread of its own that built nothing, as a
// host's does, so only what the engine prepared for it may serve its first blocks. The program
// counts allocations with a replaced global operator new (allocation_counter.h).

#include "plugin/processor/vst3_processor.h"

#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/testing/allocation_counter.h"
#include "engine/master/ts_audio_master.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host_application_base.h"
#include "vst/host_process_data.h"
#include "vst/memory_stream.h"
#include "vst/process_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kChannels = 64;
constexpr int32 kBlock = 512;
constexpr int kBlocks = 200;

// The shipped plug-in set up for 64 channels of blocks of kBlock at 48 kHz, with a sine on every
// input, the host's parameter changes, events and transport.
class Render
{
public:
    Render()
    {
        EXPECT_EQ(processor->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(processor->setActive(true), kResultOk);

        for (int32 c = 0; c < kChannels; ++c)
        {
            for (int32 i = 0; i < kBlock; ++i)
                in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>(i + 37 * c));
        }
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        context.tempo = 120.0;
    }
    ~Render()
    {
        processor->setActive(false);
        processor->terminate();
    }

    // Renders kBlocks blocks on an audio thread of its own; `beforeBlock` runs on that thread
    // before each process call. Notes the allocations of each call and whether its output sounded.
    template <class BeforeBlock> void Run(BeforeBlock beforeBlock)
    {
        allocations.reserve(kBlocks);
        sounding.reserve(kBlocks);
        std::thread audio(
            [&]
            {
                for (int block = 0; block < kBlocks; ++block)
                {
                    // Every few blocks the host moves some "Level" parameters.
                    inChanges->clear();
                    outChanges->clear();
                    if (block % 5 == 0)
                    {
                        for (int32 id = block % 7; id < kChannels; id += 7)
                        {
                            int32 index = 0;
                            if (IParamValueQueue* queue = inChanges->addParameterData(id, index))
                                queue->addPoint(block % kBlock, 0.05 + 0.001 * block, index);
                        }
                    }
                    context.projectTimeSamples = static_cast<TSamples>(block) * kBlock;
                    beforeBlock(block);
                    startCountingAllocations();
                    processor->process(data);
                    allocations.push_back(stopCountingAllocations());
                    sounding.push_back(out[0][kBlock - 1] != 0.0f);
                }
            });
        audio.join();
    }

    Ptr<HostApplication> host = Ptr<HostApplication>::adopt(new HostApplication(u"test host"));
    Ptr<ADelayProcessor> processor = Ptr<ADelayProcessor>::adopt(new ADelayProcessor);
    host::MonoBusBlock block{kChannels, kBlock, 48000.0, {kChannels, 16, 4, 16}};
    std::vector<std::vector<float>>& in = block.in;
    std::vector<std::vector<float>>& out = block.out;
    Ptr<ParameterChanges>& inChanges = block.inChanges;
    Ptr<ParameterChanges>& outChanges = block.outChanges;
    ProcessContext& context = block.context;
    ProcessData& data = block.data;
    std::vector<int> allocations;
    std::vector<bool> sounding;
};

TEST(ProcessorAllocation, NoProcessCallOfARenderAllocatesTheFirstIncluded)
{
    Render render;
    render.Run([](int) {});
    for (int block = 0; block < kBlocks; ++block)
        EXPECT_EQ(render.allocations[block], 0) << "process call " << block;
    EXPECT_TRUE(render.sounding.back()); // the patch ran
}

// Reloads the engine asks for, and state captures and restores from a host thread, meet the render:
// every process call still sounds and allocates nothing, the calls that take a new engine over
// included.
TEST(ProcessorAllocation, ReloadsCapturesAndRestoresNeitherSilenceNorAllocateInProcessCalls)
{
    Render render;
    std::atomic<bool> done{false};
    std::atomic<int> states{0};
    std::thread hostThread(
        [&]
        {
            while (!done.load())
            {
                auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
                if (render.processor->getState(stream.get()) == kResultOk)
                {
                    stream->seek(0, IBStream::kIBSeekSet, nullptr);
                    render.processor->setState(stream.get());
                    states.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    int reloads = 0;
    const TsAudioMaster* before = nullptr;
    render.Run(
        [&](int block)
        {
            SynthRuntime& runtime = render.processor->Runtime();
            if (block % 40 == 10)
            {
                before = runtime.AudioMaster();
                runtime.AudioMaster()->Shell()->RequestReload();
            }
            if (before != nullptr && runtime.AudioMaster() != before)
            {
                ++reloads;
                before = nullptr;
            }
            // A block every 2 ms or so, as a host's audio thread gives them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    done = true;
    hostThread.join();

    EXPECT_GE(reloads, 3);
    EXPECT_GT(states.load(), 10);
    for (int block = 0; block < kBlocks; ++block)
    {
        EXPECT_EQ(render.allocations[block], 0) << "process call " << block;
        EXPECT_TRUE(render.sounding[block]) << "process call " << block;
    }
}
} // namespace
