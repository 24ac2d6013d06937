// ts_first_block_probe BUNDLE BLOCK [ramps]: makes the first instance of a process as a host that
// has just started does, activates it for host blocks of BLOCK samples, and runs its first process()
// on a new thread, with `ramps` a point on every sample of every parameter, each one changing it.
// Prints what that call did on its thread:
//
//   <minor page faults> <heap calls> <frees> <whether output channel 1 holds a sound: 0 or 1>
//
// A program of its own, linked with nothing of the plug-in and little else, so that the pages the
// plug-in and the libraries it calls need are not already touched, nor their functions bound, by
// anything the program did before (a test program's own libraries and earlier cases would hide a
// first-call fault). Heap calls are counted as in the allocation tests (allocation_counter.h).

#include "engine/core/testing/allocation_counter.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"
#include "vst/process_context.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kChannels = 64;
constexpr double kRate = 48000.0;

// The page faults the calling thread has taken that needed no read from disk.
long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

int run(const char* bundle, int32 frames, bool ramps)
{
    host::Vst3Module module(bundle);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    ProcessSetup setup{kRealtime, kSample32, frames, kRate};
    host::PluginInstance instance(module.factory(), *context.get(), &setup);
    IAudioProcessor* processor = instance.processor();
    if (processor->setupProcessing(setup) != kResultOk)
        return 1;
    std::vector<ParamID> ids;
    for (int32 i = 0; ramps && i < instance.controller()->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (instance.controller()->getParameterInfo(i, info) != kResultOk)
            return 1;
        ids.push_back(info.id);
    }

    host::MonoBusBlock block(kChannels, frames, kRate, {static_cast<int32>(ids.size()) + 1, 16, frames, 16});
    for (int32 c = 0; c < kChannels; ++c)
    {
        for (int32 i = 0; i < frames; ++i)
            block.in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
    }
    block.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    block.context.tempo = 120.0;
    // Down across the whole range over the block: every point moves its parameter.
    for (const ParamID id : ids)
    {
        int32 index = 0;
        IParamValueQueue* queue = block.inChanges->addParameterData(id, index);
        if (!queue)
            return 1;
        for (int32 t = 0; t < frames; ++t)
        {
            if (queue->addPoint(t, 1.0 - static_cast<double>(t + 1) / frames, index) != kResultOk)
                return 1;
        }
    }
    if (instance.component()->setActive(1) != kResultOk)
        return 1;
    processor->setProcessing(1);

    long faults = -1;
    int allocations = -1;
    int frees = -1;
    std::thread audio(
        [&]
        {
            const long before = threadMinorFaults();
            startCountingAllocations();
            processor->process(block.data);
            allocations = stopCountingAllocations();
            frees = countedFrees();
            faults = threadMinorFaults() - before;
        });
    audio.join();
    processor->setProcessing(0);
    instance.component()->setActive(0);

    const std::vector<float>& first = block.out[0];
    const bool sound = std::any_of(first.begin(), first.end(), [](float s) { return s != 0.0f; });
    std::printf("%ld %d %d %d\n", faults, allocations, frees, sound ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int32 frames = 0;
    const bool ramps = argc == 4 && std::strcmp(argv[3], "ramps") == 0;
    if ((argc != 3 && !ramps) ||
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), frames).ec != std::errc() || frames <= 0)
    {
        std::fprintf(stderr, "usage: ts_first_block_probe BUNDLE BLOCK [ramps]\n");
        return 2;
    }
    try
    {
        return run(argv[1], frames, ramps);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "ts_first_block_probe: %s\n", error.what());
        return 1;
    }
}
