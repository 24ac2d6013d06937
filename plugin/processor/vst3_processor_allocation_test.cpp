// Real time: the processor on the shipped patch allocates nothing in any process call of a render,
// the first one included. The render runs on an audio thread of its own that built nothing, as a
// host's does, so only what the engine prepared for it may serve its first blocks. The program
// counts allocations with a replaced global operator new and an interposed malloc
// (allocation_counter.h).

#include "plugin/processor/vst3_processor.h"

#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "platform/resources.h"
#include "plugin/controller/parameter_document.h"
#include "plugin/protocol/connection_messages.h"
#include "vst/host_message.h"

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
#include <cstring>
#include <string>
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

// Hosts move processing from thread to thread: the first call on each new audio thread allocates
// nothing either, though the caches of the thread before are out of its reach.
TEST(ProcessorAllocation, NoProcessCallAllocatesWhenTheHostMovesProcessingToNewThreads)
{
    constexpr int kThreads = 3;
    Render render;
    for (int thread = 0; thread < kThreads; ++thread)
        render.Run([](int) {});
    ASSERT_EQ(render.allocations.size(), static_cast<size_t>(kThreads * kBlocks));
    for (size_t call = 0; call < render.allocations.size(); ++call)
        EXPECT_EQ(render.allocations[call], 0)
            << "thread " << call / kBlocks << ", process call " << call % kBlocks;
    EXPECT_TRUE(render.sounding.back());
}

// The shipped parameter named `name`, as the controller reads it.
ParameterRecord shippedParameter(std::u16string_view name)
{
    const auto text = platform::findResource("parameters.ts.xml");
    EXPECT_TRUE(text.has_value());
    for (const ParameterRecord& p : readParameterDocument(text.value_or("")).parameters)
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no such parameter";
    return {};
}

// The connection message by which the controller sets a text parameter on the processor.
Ptr<HostMessage> textParameterMessage(int32_t handle, const std::u16string& text)
{
    const auto bytes = static_cast<int32_t>(text.size() * sizeof(char16_t));
    const uint8_t flag = 0;
    const int32_t patch = 0;
    const QueMessageHeader header{handle, que_msg_id::ppc,
                                  static_cast<int32_t>(sizeof flag + sizeof patch + sizeof bytes) + bytes};
    std::vector<uint8_t> stream(sizeof header + static_cast<size_t>(header.size));
    uint8_t* at = stream.data();
    for (const auto& [data, size] : {std::pair<const void*, size_t>{&header, sizeof header},
                                     {&flag, sizeof flag},
                                     {&patch, sizeof patch},
                                     {&bytes, sizeof bytes},
                                     {text.data(), static_cast<size_t>(bytes)}})
    {
        std::memcpy(at, data, size);
        at += size;
    }
    auto message = Ptr<HostMessage>::adopt(new HostMessage);
    setBinaryMessage(*message.get(), stream);
    return message;
}

// A shape of `nodes` nodes whose level (y) is `level` volts everywhere: hundreds of characters,
// far beyond an event's inline payload.
std::u16string flatShape(int nodes, const char* level)
{
    std::string text;
    for (int i = 0; i < nodes; ++i)
    {
        const double x = -5.0 + 10.0 * i / (nodes - 1);
        text += "(" + std::to_string(x) + "," + level + ")";
    }
    return std::u16string(text.begin(), text.end());
}

// A shape drawn in the editor reaches the processor as a text parameter whose value is far longer
// than an event's inline payload: the parameter, the "Text Entry" that passes it on and the
// waveshapers of the "Custom" curve take it, time after time and at changing lengths, without
// allocating in any process call but one: the parameter's storage grows once, to the longest text
// it has held (here the first). Bank 1 bends its channels through the drawn shape, so its first
// channel follows each one: silence, then full level.
TEST(ProcessorAllocation, DrawnShapesSetDuringARenderAllocateNothing)
{
    const ParameterRecord custom = shippedParameter(u"Custom Shape");
    ASSERT_EQ(custom.datatype, DT_TEXT);
    const ParameterRecord bankShape = shippedParameter(u"Bank 1 Shape");
    constexpr int kPeriod = 20;
    // Alternately silent and at full level, the first the longest (a hundred nodes, as long as the
    // editor's shapes get), then of changing lengths.
    std::vector<Ptr<HostMessage>> shapes;
    for (int i = 0; i < kBlocks / kPeriod; ++i)
    {
        const int nodes = i == 0 ? 100 : 20 + (37 * i) % 80;
        shapes.push_back(textParameterMessage(custom.handle, flatShape(nodes, i % 2 == 0 ? "-5" : "5")));
    }

    Render render;
    std::vector<float> peaks;
    render.Run(
        [&](int block)
        {
            if (block == 0)
            {
                int32 index = 0;
                if (IParamValueQueue* queue = render.inChanges->addParameterData(bankShape.hostTag, index))
                    queue->addPoint(0, 1.0, index); // "Custom", the last entry
            }
            if (block % kPeriod == 0)
            {
                EXPECT_EQ(render.processor->notify(shapes[static_cast<size_t>(block / kPeriod)].get()),
                          kResultOk);
            }
            if (block % kPeriod == kPeriod - 1)
            {
                float peak = 0.0f;
                for (float sample : render.out[0])
                    peak = std::max(peak, std::abs(sample));
                peaks.push_back(peak);
            }
        });
    // The first shape arrives in one of the first blocks, whichever services the queue first.
    int growing = 0;
    for (int block = 0; block < kPeriod; ++block)
        growing += render.allocations[block];
    EXPECT_LE(growing, 1);
    for (int block = kPeriod; block < kBlocks; ++block)
        EXPECT_EQ(render.allocations[block], 0) << "process call " << block;
    // The peak of the block before each new shape: channel 1 silent under a "-5" shape, sounding
    // under a "5" one (at its "Level 1", which the host moves down to 0.05).
    ASSERT_EQ(peaks.size(), shapes.size());
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        if (i % 2 == 0)
            EXPECT_LT(peaks[i], 1e-4f) << "shape " << i;
        else
            EXPECT_GT(peaks[i], 0.02f) << "shape " << i;
    }
}

// The reloads that land and the state round trips the host thread makes during the render at least.
// The thread and address sanitizers slow the state's text and the rebuilds (which hold the shell
// mutex the state waits for) far more than they slow the blocks, the more so on a busy machine:
// there the test only needs each to happen.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kLeastReloads = 1;
constexpr int kLeastStateRoundTrips = 3;
#else
constexpr int kLeastReloads = 3;
constexpr int kLeastStateRoundTrips = 11;
#endif
constexpr int kMostRuns = 20;

// Reloads the engine asks for, and state captures and restores from a host thread, meet the render:
// every process call still sounds and allocates nothing, the calls that take a new engine over
// included.
TEST(ProcessorAllocation, ReloadsCapturesAndRestoresNeitherSilenceNorAllocateInProcessCalls)
{
    Render render;
    std::atomic<bool> rendering{false};
    std::atomic<bool> done{false};
    std::atomic<int> states{0};
    std::thread hostThread(
        [&]
        {
            // Before the first block the host thread holds the engine itself (processing has not
            // started), and a block that began meanwhile would be silent.
            while (!rendering.load() && !done.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    // A loaded machine makes fewer reloads and round trips per render, so the render goes on, each
    // run on a new audio thread, until both happened often enough (or a generous bound is reached).
    for (int run = 0; run < kMostRuns && (reloads < kLeastReloads || states.load() < kLeastStateRoundTrips);
         ++run)
    {
        render.Run(
            [&](int block)
            {
                SynthRuntime& runtime = render.processor->Runtime();
                if (block == 1)
                    rendering = true;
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
    }
    done = true;
    hostThread.join();

    EXPECT_GE(reloads, kLeastReloads);
    EXPECT_GE(states.load(), kLeastStateRoundTrips);
    ASSERT_EQ(render.allocations.size(), render.sounding.size());
    for (size_t block = 0; block < render.allocations.size(); ++block)
    {
        EXPECT_EQ(render.allocations[block], 0) << "process call " << block;
        EXPECT_TRUE(render.sounding[block]) << "process call " << block;
    }
}
} // namespace
