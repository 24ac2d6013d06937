// ts_block_cost_probe BUNDLE BLOCK BLOCKS [STEP [triangles]]: what a host block costs in
// instructions, counted by callgrind, which does not depend on the machine's load. Makes one instance
// as a host does (64 channels, 48 kHz, host blocks of BLOCK samples), and runs BLOCKS blocks on a new
// audio thread; with STEP, every parameter gets a point every STEP samples: moving along a slow sine
// over nearly its whole range (0.05 to 0.95, a cycle of about 1.3 s), or with "triangles", the
// automation of ts_halvane_benchmark's Automation/ramps: each parameter a host may automate on a
// triangle from 0.1 below to 0.1 above its default and back over 64 blocks of 512 samples, the
// parameters out of step. Only the process() calls of the blocks after the first two are counted;
// with FIRST set in the environment, only the first one. Prints the first block's time and the
// last block's outputs' sum of magnitudes and a hash of every block's output samples (the same
// before and after a change that keeps the audio):
//
//   valgrind --tool=callgrind --collect-atstart=no ts_block_cost_probe BUNDLE 512 12 32
//
// (instructions a block: the total over BLOCKS - 2). Without callgrind's header it only runs.
//
// With INSTANCES=N in the environment it makes N instances, each with channels of its own, and runs
// their blocks one after another on the one thread, as a host's worker runs its tracks: what one
// instance's block costs once the others' blocks have taken the caches (scripts/block_working_set.sh
// counts the cache lines it fetches). The hash and sum are the first instance's.
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"
#include "vst/process_context.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace vst3;

int main(int argc, char** argv)
{
    const int32 frames = argc >= 4 ? std::atoi(argv[2]) : 0;
    const int blockCount = argc >= 4 ? std::atoi(argv[3]) : 0;
    const int32 step = argc >= 5 ? std::atoi(argv[4]) : 0;
    const bool triangles = argc == 6 && std::strcmp(argv[5], "triangles") == 0;
    if (argc < 4 || argc > 6 || frames <= 0 || frames > 65536 || blockCount < 1 || step < 0 ||
        (argc == 6 && !triangles))
    {
        std::fprintf(stderr, "usage: ts_block_cost_probe BUNDLE BLOCK BLOCKS [STEP [triangles]]\n");
        return 2;
    }
    const bool firstOnly = std::getenv("FIRST") != nullptr;
    const char* instancesText = std::getenv("INSTANCES");
    const int instances = instancesText ? std::atoi(instancesText) : 1;
    if (instances < 1 || instances > 256)
    {
        std::fprintf(stderr, "ts_block_cost_probe: INSTANCES must be 1 to 256\n");
        return 2;
    }
    host::Vst3Module module(argv[1]);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    ProcessSetup setup{kRealtime, kSample32, frames, 48000.0};
    std::vector<std::unique_ptr<host::PluginInstance>> plugins;
    std::vector<std::unique_ptr<host::MonoBusBlock>> blocks;
    std::vector<ParamID> ids;
    std::vector<double> defaults;
    for (int n = 0; n < instances; ++n)
    {
        plugins.push_back(std::make_unique<host::PluginInstance>(module.factory(), *context.get(), &setup));
        host::PluginInstance& instance = *plugins.back();
        if (instance.processor()->setupProcessing(setup) != kResultOk)
            return 1;
        for (int32 i = 0; n == 0 && step > 0 && i < instance.controller()->getParameterCount(); ++i)
        {
            ParameterInfo info{};
            instance.controller()->getParameterInfo(i, info);
            if (info.flags & ParameterInfo::kIsReadOnly)
                continue;
            // The benchmark's automation: what a host may automate, no program change.
            if (triangles && (!(info.flags & ParameterInfo::kCanAutomate) ||
                              (info.flags & ParameterInfo::kIsProgramChange)))
                continue;
            ids.push_back(info.id);
            defaults.push_back(info.defaultNormalizedValue);
        }
        blocks.push_back(std::make_unique<host::MonoBusBlock>(
            64, frames, 48000.0,
            host::MonoBusBlock::Capacities{static_cast<int32>(ids.size()) + 1, 16,
                                           frames / (step > 0 ? step : 1) + 2, 16}));
        host::MonoBusBlock& block = *blocks.back();
        for (int32 c = 0; c < 64; ++c)
            for (int32 i = 0; i < frames; ++i)
                block.in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
        block.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        block.context.tempo = 120.0;
        instance.component()->setActive(1);
        instance.processor()->setProcessing(1);
    }
    // Under callgrind --instr-atstart=no, making the instances is not simulated (a cache simulation
    // of 64 instances' building would take minutes), only their blocks.
    CALLGRIND_START_INSTRUMENTATION;
    double firstMs = 0;
    uint64_t hash = 0xcbf29ce484222325u; // of every block's output samples, FNV-1a on their bits
    std::thread audio(
        [&]
        {
            for (int b = 0; b < blockCount; ++b)
            {
                for (int n = 0; n < instances; ++n)
                {
                    host::MonoBusBlock& block = *blocks[static_cast<size_t>(n)];
                    block.inChanges->clear();
                    for (size_t p = 0; p < ids.size(); ++p)
                    {
                        int32 index = 0;
                        IParamValueQueue* queue = block.inChanges->addParameterData(ids[p], index);
                        for (int32 t = step - 1; queue && t < frames; t += step)
                        {
                            const double at = static_cast<double>(b) * frames + t;
                            if (triangles)
                            {
                                constexpr double kCycle = 64.0 * 512;
                                const double phase =
                                    std::fmod(at / kCycle + static_cast<double>(p) / ids.size(), 1.0);
                                const double triangle = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
                                queue->addPoint(t, std::clamp(defaults[p] + 0.1 * triangle, 0.0, 1.0), index);
                            }
                            else
                                queue->addPoint(t, 0.5 + 0.45 * std::sin(at / 9600.0 + 0.1 * p), index);
                        }
                    }
                    const bool counted = firstOnly ? b == 0 : b >= 2;
                    if (counted)
                        CALLGRIND_TOGGLE_COLLECT;
                    const auto start = std::chrono::steady_clock::now();
                    plugins[static_cast<size_t>(n)]->processor()->process(block.data);
                    const auto end = std::chrono::steady_clock::now();
                    if (counted)
                        CALLGRIND_TOGGLE_COLLECT;
                    if (n > 0)
                        continue;
                    if (b == 0)
                        firstMs = std::chrono::duration<double, std::milli>(end - start).count();
                    for (int32 c = 0; c < 64; ++c)
                    {
                        for (const float sample : block.out[c])
                        {
                            uint32_t bits = 0;
                            std::memcpy(&bits, &sample, sizeof bits);
                            hash = (hash ^ bits) * 0x100000001b3u;
                        }
                    }
                }
            }
        });
    audio.join();
    const host::MonoBusBlock& block = *blocks.front();
    double sum = 0;
    for (int c = 0; c < 64; ++c)
        for (float s : block.out[c])
            sum += std::fabs(s);
    std::printf("params %zu first block %.3f ms, out sum %.9g, hash %016llx\n", ids.size(), firstMs, sum,
                static_cast<unsigned long long>(hash));
    for (const auto& instance : plugins)
    {
        instance->processor()->setProcessing(0);
        instance->component()->setActive(0);
    }
    return 0;
}
