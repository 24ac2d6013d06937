// The cost of "Halvane 64X": the built plug-in (with its shaper pack) processing 512-sample host
// blocks of 64 channels at 48 kHz, against the same arithmetic written out by hand
// (tools/halvane/plain_effect.h): "fused", one pass per pair of channels sharing LFO and curve, and
// "structure_shaped", the patch's former dataflow with every LFO through every curve and one pass
// per stage. Two settings: the defaults ("Halvane64X": every bank "Linear" at full curve amount) and
// every bank on a curve of its own, blended half and half with the plain modulation
// ("Halvane64XBlending").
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
#include <string>
#include <utility>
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

using Setting = halvane::HandWrittenEffect::Setting;

// The host's normalised values that give the plug-in `setting`, sent with its first block.
void sendSetting(ParameterChanges& changes, Setting setting)
{
    if (setting == Setting::kDefaults)
        return;
    const double lastCurve = static_cast<double>(halvane::kCurves.size() - 1);
    for (int bank = 0; bank < halvane::kBanks; ++bank)
    {
        // Curves 1 to 4, as the hand-written loops take them.
        for (const auto& [tag, value] :
             {std::pair<int, double>{halvane::bankShapeParameter(bank), (bank + 1) / lastCurve},
              {halvane::curveAmountParameter(bank), 0.5}})
        {
            int32 index = 0;
            if (IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(tag), index))
                queue->addPoint(0, value, index);
        }
    }
}

void BM_Effect(benchmark::State& state, Setting setting)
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

    host::MonoBusBlock block(kChannels, kBlock, kRate, {16, 128, 16, 16});
    block.in = inputSignal();
    for (int c = 0; c < kChannels; ++c)
        block.inPointers[static_cast<std::size_t>(c)] = block.in[static_cast<std::size_t>(c)].data();
    std::vector<std::vector<float>>& out = block.out;
    Ptr<ParameterChanges>& outChanges = block.outChanges;
    ProcessContext& processContext = block.context;
    ProcessData& data = block.data;

    instance.component()->setActive(1);
    processor->setProcessing(1);
    sendSetting(*block.inChanges.get(), setting);
    // Long enough for the setting's glides to end and the modules it leaves idle to fall asleep.
    for (int warm = 0; warm < 64; ++warm)
    {
        processor->process(data);
        block.inChanges->clear();
        outChanges->clear();
        processContext.projectTimeSamples += kBlock;
    }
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

template <class Effect> void BM_HandWritten(benchmark::State& state, Setting setting)
{
    auto effect = std::make_unique<Effect>(setting);
    std::vector<std::vector<float>> in = inputSignal();
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock));
    for (auto _ : state)
    {
        effect->Process(in, out);
        benchmark::DoNotOptimize(out[kChannels - 1][kBlock - 1]);
        benchmark::ClobberMemory();
    }
    countAudio(state);
}

void registerSetting(const char* group, Setting setting)
{
    const std::string prefix = std::string(group) + "/";
    benchmark::RegisterBenchmark((prefix + "effect").c_str(), BM_Effect, setting)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "fused").c_str(), BM_HandWritten<halvane::FusedEffect>, setting)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "structure_shaped").c_str(),
                                 BM_HandWritten<halvane::StructureShapedEffect>, setting)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerSetting("Halvane64X", Setting::kDefaults);
    registerSetting("Halvane64XBlending", Setting::kEveryBankBlends);
    return ts_benchmark::runWithRatios(
        argc, argv, {{"effect", "fused"}, {"effect", "structure_shaped"}, {"structure_shaped", "fused"}});
}
