// The cost of "Halvane 64X": the built plug-in (with its shaper pack) processing 512-sample host
// blocks of 64 channels at 48 kHz ("effect"), against loops that compute the same audio
// (tools/halvane): "vectorised", written for speed with SSE2 vectors, and "scalar", a plain loop
// one channel pair at a time. Two settings: the defaults ("Halvane64X": every bank "Linear" at full
// curve amount) and every bank on a curve of its own, blended half and half with the plain
// modulation ("Halvane64XBlending"); the plug-in and the loops take each setting from one place
// (halvane::settingsOf).
//
// Before a loop is timed, it and the plug-in process the same input from activation for a few
// blocks, and every channel must agree within 1e-6 from the second block on (the plug-in's filters
// round differently, four samples a step); otherwise the benchmark stops with the worst difference.
//
// "floor" is the engine's own cost of calling the effect's modules: the same patch document built by
// the same engine in this process (with the shaper pack beside this program), run to the same
// steady state as "effect" (its output checked against the plug-in's first), then every module in
// the run list given a process routine that does nothing, so that the scheduler walks the same awake
// modules in the same order, slice by slice, and calls each one as it calls it with work to do. The
// host's buffers, the parameter events and the audio master's block handling stay; only the modules'
// own sample loops are gone (and with them the writes of their outputs).
//
// "realtime_share" is processing time over the audio's duration (0.01 means 1 % of one core).
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for the ratio's
// spread.

#include "benchmark_support/ratio_reporter.h"
#include "engine/core/ug_base.h"
#include "engine/master/engine_driver.h"
#include "engine/master/ts_audio_master.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/reference_settings.h"
#include "tools/halvane/scalar_effect.h"
#include "tools/halvane/vectorised_effect.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"
#include "vst/process_context.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace vst3;
using halvane::Setting;

constexpr int32 kBlock = 512;
constexpr double kRate = 48000.0;
constexpr int kChannels = halvane::kChannels;
constexpr int kCheckedBlocks = 8;
constexpr float kTolerance = 1e-6f;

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

// The built plug-in, activated and processing the input signal block after block, the setting's
// parameter values sent with its first block.
class PluginEffect
{
public:
    explicit PluginEffect(Setting setting)
        : module_(TS_VST3_BUNDLE), context_(Ptr<host::HostContext>::adopt(new host::HostContext(false))),
          instance_(module_.factory(), *context_.get()), block_(kChannels, kBlock, kRate, {16, 128, 16, 16})
    {
        IAudioProcessor* processor = instance_.processor();
        ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
        if (processor->setupProcessing(setup) != kResultOk)
            return;
        block_.in = inputSignal();
        for (int c = 0; c < kChannels; ++c)
            block_.inPointers[static_cast<size_t>(c)] = block_.in[static_cast<size_t>(c)].data();
        instance_.component()->setActive(1);
        processor->setProcessing(1);
        for (const halvane::HostValue& value : halvane::hostValues(halvane::settingsOf(setting)))
        {
            int32 index = 0;
            if (IParamValueQueue* queue =
                    block_.inChanges->addParameterData(static_cast<ParamID>(value.tag), index))
                queue->addPoint(0, value.normalised, index);
        }
        active_ = true;
    }

    ~PluginEffect()
    {
        if (!active_)
            return;
        instance_.processor()->setProcessing(0);
        instance_.component()->setActive(0);
    }

    bool Active() const { return active_; }

    void ProcessBlock()
    {
        block_.outChanges->clear();
        instance_.processor()->process(block_.data);
        block_.inChanges->clear();
        block_.context.projectTimeSamples += kBlock;
    }

    const std::vector<std::vector<float>>& Output() const { return block_.out; }

private:
    host::Vst3Module module_;
    Ptr<host::HostContext> context_;
    host::PluginInstance instance_;
    host::MonoBusBlock block_;
    bool active_ = false;
};

// A loop's input and output channels, and the pointers its Process() takes.
struct LoopBuffers
{
    LoopBuffers() : in(inputSignal()), out(kChannels, std::vector<float>(kBlock))
    {
        for (int c = 0; c < kChannels; ++c)
        {
            inPointers.push_back(in[static_cast<size_t>(c)].data());
            outPointers.push_back(out[static_cast<size_t>(c)].data());
        }
    }

    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
};

// Empty when the loop `Loop` gives the plug-in's output within kTolerance from the second block
// after activation on; otherwise what the worst difference is and where.
template <class Loop> std::string deviationFromPlugin(Setting setting)
{
    PluginEffect plugin(setting);
    if (!plugin.Active())
        return "the plug-in refused the setup";
    Loop loop(kRate, halvane::settingsOf(setting));
    LoopBuffers buffers;
    float worst = 0.0f;
    int worstChannel = 0;
    int worstSample = 0;
    for (int block = 0; block < kCheckedBlocks; ++block)
    {
        plugin.ProcessBlock();
        loop.Process(buffers.inPointers.data(), buffers.outPointers.data(), kBlock);
        for (int c = 0; block > 0 && c < kChannels; ++c)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const auto channel = static_cast<size_t>(c);
                const float difference = std::fabs(plugin.Output()[channel][static_cast<size_t>(i)] -
                                                   buffers.out[channel][static_cast<size_t>(i)]);
                if (!(difference <= worst))
                {
                    worst = difference;
                    worstChannel = c;
                    worstSample = block * kBlock + i;
                }
            }
        }
    }
    if (worst <= kTolerance)
        return {};
    std::ostringstream text;
    text << "the loop's output differs from the plug-in's by up to " << std::setprecision(3) << worst
         << " (channel " << worstChannel + 1 << ", sample " << worstSample << ")";
    return text.str();
}

void BM_Effect(benchmark::State& state, Setting setting)
{
    PluginEffect plugin(setting);
    if (!plugin.Active())
    {
        state.SkipWithError("the plug-in refused the setup");
        return;
    }
    // Long enough for the setting's glides to end and the modules it leaves idle to fall asleep.
    for (int warm = 0; warm < 64; ++warm)
        plugin.ProcessBlock();
    for (auto _ : state)
    {
        plugin.ProcessBlock();
        benchmark::DoNotOptimize(plugin.Output()[kChannels - 1][kBlock - 1]);
    }
    countAudio(state);
}

// The patch document the bundle embeds, built and run by the engine in this process.
class EngineEffect
{
public:
    explicit EngineEffect(Setting setting)
        : driver_(patchDocument(), {.sampleRate = static_cast<float>(kRate), .maxBlockSize = kBlock})
    {
        for (const halvane::HostValue& value : halvane::hostValues(halvane::settingsOf(setting)))
            driver_.Master().QueueHostParameter(0, value.tag, static_cast<float>(value.normalised));
    }

    void ProcessBlock() { driver_.ProcessBlock(kBlock, buffers_.inPointers, buffers_.outPointers); }

    const std::vector<std::vector<float>>& Output() const { return buffers_.out; }

    // Every module of the run list, awake or asleep, keeps its place and its turn but runs a routine
    // that does nothing; a module that runs its slices itself (to hand events on, or to lend a block)
    // is called through the same routine.
    void RemoveModuleWork()
    {
        TsAudioMaster& master = driver_.Master();
        for (size_t i = 0; i < master.RunListSize(); ++i)
        {
            if (auto* module = dynamic_cast<ug_base*>(master.RunListEntry(i)))
            {
                module->processRoutine = &ug_base::ProcessNothing;
                module->routineRunsSlice = true;
            }
        }
    }

private:
    static std::string patchDocument()
    {
        std::ifstream file(TS_HALVANE_DSP_DOCUMENT, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    EngineDriver driver_;
    LoopBuffers buffers_;
};

// Empty when the engine in this process gives the plug-in's output bit for bit over kCheckedBlocks
// blocks from activation; otherwise where they first differ.
std::string engineDeviationFromPlugin(Setting setting)
{
    PluginEffect plugin(setting);
    if (!plugin.Active())
        return "the plug-in refused the setup";
    EngineEffect engine(setting);
    for (int block = 0; block < kCheckedBlocks; ++block)
    {
        plugin.ProcessBlock();
        engine.ProcessBlock();
        for (size_t c = 0; c < static_cast<size_t>(kChannels); ++c)
        {
            if (plugin.Output()[c] != engine.Output()[c])
                return "the engine in this process differs from the plug-in on channel " +
                       std::to_string(c + 1) + " in block " + std::to_string(block);
        }
    }
    return {};
}

void BM_Floor(benchmark::State& state, Setting setting)
{
    static std::optional<std::string> deviations[2];
    std::optional<std::string>& deviation = deviations[setting == Setting::kDefaults ? 0 : 1];
    if (!deviation)
        deviation = engineDeviationFromPlugin(setting);
    if (!deviation->empty())
    {
        state.SkipWithError(deviation->c_str());
        return;
    }
    auto engine = std::make_unique<EngineEffect>(setting);
    // The same warm-up as the plug-in's: the modules that sleep in its steady state sleep here too.
    for (int warm = 0; warm < 64; ++warm)
        engine->ProcessBlock();
    engine->RemoveModuleWork();
    for (auto _ : state)
    {
        engine->ProcessBlock();
        benchmark::DoNotOptimize(engine->Output()[kChannels - 1][kBlock - 1]);
        benchmark::ClobberMemory();
    }
    countAudio(state);
}

template <class Loop> void BM_Loop(benchmark::State& state, Setting setting)
{
    // Checked once per setting, however often the benchmark library runs this function.
    static std::optional<std::string> deviations[2];
    std::optional<std::string>& deviation = deviations[setting == Setting::kDefaults ? 0 : 1];
    if (!deviation)
        deviation = deviationFromPlugin<Loop>(setting);
    if (!deviation->empty())
    {
        state.SkipWithError(deviation->c_str());
        return;
    }
    auto loop = std::make_unique<Loop>(kRate, halvane::settingsOf(setting));
    LoopBuffers buffers;
    for (auto _ : state)
    {
        loop->Process(buffers.inPointers.data(), buffers.outPointers.data(), kBlock);
        benchmark::DoNotOptimize(buffers.out[kChannels - 1][kBlock - 1]);
        benchmark::ClobberMemory();
    }
    countAudio(state);
}

void registerSetting(const char* group, Setting setting)
{
    const std::string prefix = std::string(group) + "/";
    benchmark::RegisterBenchmark((prefix + "effect").c_str(), BM_Effect, setting)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "floor").c_str(), BM_Floor, setting)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "vectorised").c_str(), BM_Loop<halvane::VectorisedEffect>, setting)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "scalar").c_str(), BM_Loop<halvane::ScalarEffect>, setting)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerSetting("Halvane64X", Setting::kDefaults);
    registerSetting("Halvane64XBlending", Setting::kEveryBankBlends);
    return ts_benchmark::runWithRatios(argc, argv,
                                       {{"effect", "vectorised"},
                                        {"floor", "vectorised"},
                                        {"effect", "floor"},
                                        {"effect", "scalar"},
                                        {"scalar", "vectorised"}});
}
