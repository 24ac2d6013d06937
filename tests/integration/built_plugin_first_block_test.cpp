// The first audio callback of the built plug-in, loaded as a host loads it: the first instance of the
// process is activated on the host's thread and its first process() runs on a thread that has never
// called the plug-in. That call must find everything it reads built and its pages touched (the curve
// tables its waveshapers bend through, the sample blocks, the event stock): it takes no page fault
// and makes no heap call on its thread. Linux: the faults are the thread's own (RUSAGE_THREAD).

#include "engine/core/testing/allocation_counter.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <thread>

namespace
{
using namespace vst3;

constexpr int32 kChannels = 64;
constexpr int32 kBlock = 512;
constexpr double kRate = 48000.0;

// The page faults the calling thread has taken that needed no read from disk.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST(BuiltPluginFirstBlock, TheFirstInstancesFirstProcessCallTouchesNoNewPageAndNoHeapOnANewThread)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    host::PluginInstance instance(module.factory(), *context.get(), &setup);
    IAudioProcessor* processor = instance.processor();
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    host::MonoBusBlock block(kChannels, kBlock, kRate, {16, 128, 16, 16});
    for (int32 c = 0; c < kChannels; ++c)
    {
        for (int32 i = 0; i < kBlock; ++i)
            block.in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
    }
    ASSERT_EQ(instance.component()->setActive(1), kResultOk);
    processor->setProcessing(1);

    long faults = -1;
    int allocations = -1;
    int frees = -1;
    std::thread audio(
        [&]
        {
            const long before = minorFaults();
            startCountingAllocations();
            processor->process(block.data);
            allocations = stopCountingAllocations();
            frees = countedFrees();
            faults = minorFaults() - before;
        });
    audio.join();
    processor->setProcessing(0);
    instance.component()->setActive(0);

    EXPECT_EQ(faults, 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_NE(block.out[0][kBlock - 1], 0.0f); // the effect ran
}
} // namespace
