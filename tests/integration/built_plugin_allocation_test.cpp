// Real time in the built plug-in, loaded as a host loads it: no process call allocates or frees, on any
// thread, the first call of each new audio thread included, nor when the host sets every parameter on
// every sample of a block, and on Linux the first call of the process's first instance touches no
// page for the first time. The library is opened with dlopen, so
// what only a loaded library does (the dynamic loader making a thread's block of the library's
// thread-local storage on its first use) is met here as a host meets it. The program counts
// operator new and malloc alike, and every free (allocation_counter.h).

#include "engine/core/testing/allocation_counter.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"
#include "vst/process_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#ifdef __linux__
#include <sys/resource.h>
#endif

#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kChannels = 64;
constexpr int32 kBlock = 512;
constexpr double kRate = 48000.0;

// The built plug-in loaded, one instance of it activated and processing, and a host block of 64
// channels of sines.
struct ActiveBuiltPlugin
{
    ActiveBuiltPlugin()
    {
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        for (int32 c = 0; c < kChannels; ++c)
        {
            for (int32 i = 0; i < kBlock; ++i)
                block.in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
        }
        block.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        block.context.tempo = 120.0;
        EXPECT_EQ(instance.component()->setActive(1), kResultOk);
        processor->setProcessing(1);
    }
    ~ActiveBuiltPlugin()
    {
        processor->setProcessing(0);
        instance.component()->setActive(0);
    }

    host::Vst3Module module{TS_VST3_BUNDLE};
    Ptr<host::HostContext> context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    host::PluginInstance instance{module.factory(), *context.get(), &setup};
    IAudioProcessor* processor = instance.processor();
    host::MonoBusBlock block{kChannels, kBlock, kRate, {16, 128, 16, 16}};
};

TEST(BuiltPluginAllocation, NoProcessCallAllocatesOnAnyNewAudioThread)
{
    ActiveBuiltPlugin plugin;
    IAudioProcessor* processor = plugin.processor;
    host::MonoBusBlock& block = plugin.block;

    // Each thread is new to the library, as when a host moves processing to another thread.
    constexpr int kThreads = 3;
    constexpr int kBlocksPerThread = 20;
    std::vector<int> allocations;
    allocations.reserve(kThreads * kBlocksPerThread);
    std::vector<int> frees;
    frees.reserve(kThreads * kBlocksPerThread);
    for (int thread = 0; thread < kThreads; ++thread)
    {
        std::thread audio(
            [&]
            {
                for (int b = 0; b < kBlocksPerThread; ++b)
                {
                    block.outChanges->clear();
                    startCountingAllocations();
                    processor->process(block.data);
                    const int made = stopCountingAllocations();
                    allocations.push_back(made);
                    frees.push_back(countedFrees());
                    block.context.projectTimeSamples += kBlock;
                }
            });
        audio.join();
    }

    for (size_t call = 0; call < allocations.size(); ++call)
    {
        EXPECT_EQ(allocations[call], 0)
            << "thread " << call / kBlocksPerThread << ", process call " << call % kBlocksPerThread;
        EXPECT_EQ(frees[call], 0) << "frees on thread " << call / kBlocksPerThread << ", process call "
                                  << call % kBlocksPerThread;
    }
    EXPECT_NE(block.out[0][kBlock - 1], 0.0f); // the effect ran
}

// What a host sets on every sample (t) of a block of `n` samples, the block after activation (b), as
// a normalised value.
struct DensePoints
{
    const char* name;
    double (*value)(int b, int32 t, int32 n);
};

void PrintTo(const DensePoints& points, std::ostream* os)
{
    *os << points.name;
}

// Every parameter the host sees with a point on every sample of blocks of `blockSize`, from the
// first process call of a new audio thread on.
void expectDensePointsAllocateNothing(const DensePoints& points, int32 blockSize)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    ProcessSetup setup{kRealtime, kSample32, blockSize, kRate};
    host::PluginInstance instance(module.factory(), *context.get(), &setup);
    IAudioProcessor* processor = instance.processor();
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    std::vector<ParamID> ids;
    for (int32 i = 0; i < instance.controller()->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ(instance.controller()->getParameterInfo(i, info), kResultOk);
        ids.push_back(info.id);
    }
    ASSERT_GE(ids.size(), 90u);

    host::MonoBusBlock block(kChannels, blockSize, kRate,
                             {static_cast<int32>(ids.size()), 16, blockSize, 16});
    for (int32 c = 0; c < kChannels; ++c)
        std::fill(block.in[static_cast<size_t>(c)].begin(), block.in[static_cast<size_t>(c)].end(), 0.5f);
    ASSERT_EQ(instance.component()->setActive(1), kResultOk);
    processor->setProcessing(1);

    constexpr int kBlocks = 4;
    std::vector<int> allocations;
    allocations.reserve(kBlocks);
    std::vector<int> frees;
    frees.reserve(kBlocks);
    std::thread audio(
        [&]
        {
            for (int b = 0; b < kBlocks; ++b)
            {
                block.inChanges->clear();
                for (const ParamID id : ids)
                {
                    int32 index = 0;
                    IParamValueQueue* queue = block.inChanges->addParameterData(id, index);
                    ASSERT_NE(queue, nullptr);
                    for (int32 t = 0; t < blockSize; ++t)
                        ASSERT_EQ(queue->addPoint(t, points.value(b, t, blockSize), index), kResultOk);
                }
                block.outChanges->clear();
                startCountingAllocations();
                processor->process(block.data);
                allocations.push_back(stopCountingAllocations());
                frees.push_back(countedFrees());
            }
        });
    audio.join();
    processor->setProcessing(0);
    instance.component()->setActive(0);

    ASSERT_EQ(allocations.size(), static_cast<size_t>(kBlocks));
    for (size_t call = 0; call < allocations.size(); ++call)
    {
        EXPECT_EQ(allocations[call], 0) << "blocks of " << blockSize << ", process call " << call;
        EXPECT_EQ(frees[call], 0) << "blocks of " << blockSize << ", frees in process call " << call;
    }
}

class BuiltPluginDensePoints : public testing::TestWithParam<DensePoints>
{
};

// The parameters that move continuously follow the curve through their points in as many steps as
// a block brings at most, the others take their points' values: neither allocates, at any block
// size.
TEST_P(BuiltPluginDensePoints, APointOnEverySampleOfEveryParameterAllocatesNothing)
{
    for (const int32 blockSize : {256, 1024, 4096})
        expectDensePointsAllocateNothing(GetParam(), blockSize);
}

INSTANTIATE_TEST_SUITE_P(Hosts, BuiltPluginDensePoints,
                         testing::Values(
                             // Down and up in turn, so that every point changes its parameter.
                             DensePoints{"Ramps",
                                         [](int b, int32 t, int32 n)
                                         {
                                             const double up = (t + 1) / static_cast<double>(n);
                                             return b % 2 ? up : 1.0 - up;
                                         }},
                             // Every curve, rate and level switched from one end to the other and back as
                             // often as the engine takes points: each 32 samples.
                             DensePoints{"Switching",
                                         [](int, int32 t, int32) { return (t / 64) % 2 ? 1.0 : 0.0; }}),
                         [](const testing::TestParamInfo<DensePoints>& info)
                         { return std::string(info.param.name); });

#ifdef __linux__
// The page faults the calling thread has taken that needed no read from disk.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The first instance of the process (each test runs in a process of its own on Linux): its first
// process() must find everything it reads built and its pages touched (the curve tables its
// waveshapers bend through, the sample blocks, the event stock).
TEST(BuiltPluginAllocation, TheFirstInstancesFirstProcessCallTouchesNoNewPageAndNoHeapOnANewThread)
{
    ActiveBuiltPlugin plugin;
    long faults = -1;
    int allocations = -1;
    int frees = -1;
    std::thread audio(
        [&]
        {
            const long before = minorFaults();
            startCountingAllocations();
            plugin.processor->process(plugin.block.data);
            allocations = stopCountingAllocations();
            frees = countedFrees();
            faults = minorFaults() - before;
        });
    audio.join();
#ifndef __SANITIZE_THREAD__
    // ThreadSanitizer's runtime maps a new thread's access history and the shadow of its stack as
    // the thread first runs, page by page: those faults are the sanitizer's, not the plug-in's.
    EXPECT_EQ(faults, 0);
#endif
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_NE(plugin.block.out[0][kBlock - 1], 0.0f); // the effect ran
}
#endif
} // namespace
