// Real time: the processor on the shipped patch allocates nothing in any process call of a render,
// the first one included. The render runs on an audio thread of its own that built nothing, as a
// host's does, so only what the engine prepared for it may serve its first blocks. The program
// counts allocations with a replaced global operator new (allocation_counter.h).

#include "plugin/processor/vst3_processor.h"

#include "engine/core/testing/allocation_counter.h"
#include "vst/host_application_base.h"
#include "vst/host_process_data.h"
#include "vst/process_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kChannels = 64;
constexpr int32 kBlock = 512;
constexpr int kBlocks = 200;

TEST(ProcessorAllocation, NoProcessCallOfARenderAllocatesTheFirstIncluded)
{
    auto host = Ptr<HostApplication>::adopt(new HostApplication(u"test host"));
    auto processor = Ptr<ADelayProcessor>::adopt(new ADelayProcessor);
    ASSERT_EQ(processor->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);

    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock));
    std::vector<float*> inPointers, outPointers;
    std::vector<AudioBusBuffers> inBuses, outBuses;
    for (int32 c = 0; c < kChannels; ++c)
    {
        for (int32 i = 0; i < kBlock; ++i)
            in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>(i + 37 * c));
        inPointers.push_back(in[c].data());
        outPointers.push_back(out[c].data());
    }
    for (int32 c = 0; c < kChannels; ++c)
    {
        inBuses.push_back({1, 0, {&inPointers[c]}});
        outBuses.push_back({1, 0, {&outPointers[c]}});
    }
    auto inChanges = Ptr<ParameterChanges>::adopt(new ParameterChanges(kChannels, 4));
    auto outChanges = Ptr<ParameterChanges>::adopt(new ParameterChanges(16, 16));
    auto events = Ptr<EventList>::adopt(new EventList(16));
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    context.sampleRate = 48000.0;
    context.tempo = 120.0;

    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kBlock;
    data.numInputs = kChannels;
    data.numOutputs = kChannels;
    data.inputs = inBuses.data();
    data.outputs = outBuses.data();
    data.inputParameterChanges = inChanges.get();
    data.outputParameterChanges = outChanges.get();
    data.inputEvents = events.get();
    data.processContext = &context;

    std::vector<int> allocations;
    allocations.reserve(kBlocks);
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
                startCountingAllocations();
                processor->process(data);
                allocations.push_back(stopCountingAllocations());
            }
        });
    audio.join();

    for (int block = 0; block < kBlocks; ++block)
        EXPECT_EQ(allocations[block], 0) << "process call " << block;
    EXPECT_NE(out[0][kBlock - 1], 0.0f); // the patch ran

    processor->setActive(false);
    processor->terminate();
}
} // namespace
