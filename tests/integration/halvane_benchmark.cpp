// The cost of "Halvane 64X": the built plug-in (with its shaper pack) processing 512-sample host
// blocks of 64 channels at 48 kHz, against plain C++ loops doing the same per-channel arithmetic a
// block at a time: eight sine LFOs read from a table, each raised and scaled by its depth; each LFO
// clipped, centred and bent through each of the eight curves by the waveshaper's clamped, linearly
// interpolated 4096-entry table lookup; and per channel the selected curve through the 500 Hz one-pole
// de-click low pass, raised by 5 V, times the input, times the channel level.
//
// "realtime_share" is processing time over the audio's duration (0.01 means 1 % of one core).
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for the ratio's
// spread.

#include "benchmark_support/ratio_reporter.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/plain_effect.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"
#include "vst/process_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kBlock = 512;
constexpr double kRate = 48000.0;
constexpr int kChannels = halvane::kChannels;

void countAudio(benchmark::State& state)
{
    state.counters["realtime_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A test signal: a different sine on each channel.
std::vector<std::vector<float>> inputSignal()
{
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kBlock));
    for (int c = 0; c < kChannels; ++c)
    {
        for (int i = 0; i < kBlock; ++i)
            in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
    }
    return in;
}

void BM_Effect(benchmark::State& state)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(module.factory(), *context.get());
    IAudioProcessor* processor = instance.processor();
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    if (processor->setupProcessing(setup) != kResultOk)
    {
        state.SkipWithError("the plug-in refused the setup");
        return;
    }

    host::MonoBusBlock block(kChannels, kBlock, kRate, {4, 128, 16, 16});
    block.in = inputSignal();
    for (int c = 0; c < kChannels; ++c)
        block.inPointers[static_cast<std::size_t>(c)] = block.in[static_cast<std::size_t>(c)].data();
    std::vector<std::vector<float>>& out = block.out;
    Ptr<ParameterChanges>& outChanges = block.outChanges;
    ProcessContext& processContext = block.context;
    ProcessData& data = block.data;

    instance.component()->setActive(1);
    processor->setProcessing(1);
    for (int warm = 0; warm < 16; ++warm)
        processor->process(data);
    for (auto _ : state)
    {
        outChanges->clear();
        processor->process(data);
        benchmark::DoNotOptimize(out[kChannels - 1][kBlock - 1]);
        processContext.projectTimeSamples += kBlock;
    }
    processor->setProcessing(0);
    instance.component()->setActive(0);
    countAudio(state);
}

void BM_Plain(benchmark::State& state)
{
    auto plain = std::make_unique<halvane::PlainEffect>();
    std::vector<std::vector<float>> in = inputSignal();
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock));
    for (auto _ : state)
    {
        plain->Process(in, out);
        benchmark::DoNotOptimize(out[kChannels - 1][kBlock - 1]);
        benchmark::ClobberMemory();
    }
    countAudio(state);
}

BENCHMARK(BM_Effect)->Name("Halvane64X/effect")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("Halvane64X/plain")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"effect", "plain"}});
}
