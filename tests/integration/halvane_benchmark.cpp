// The cost of "Halvane 64X": the built plug-in (with its shaper pack) processing host blocks of 64
// channels at 48 kHz ("effect"), against loops that compute the same audio (tools/halvane):
// "vectorised", written for speed with SSE2 vectors, and "scalar", a plain loop one channel pair at
// a time. Two settings: the defaults ("Halvane64X": every bank "Linear" at full curve amount), at
// every host block size from 32 to 4,096 samples, odd ones included ("Halvane64X/441/effect"), and
// every bank on a curve of its own, blended half and half with the plain modulation
// ("Halvane64XBlending", 512-sample blocks); the plug-in and the loops take each setting from one
// place (halvane::settingsOf). A time is per host block.
//
// Before a loop is timed, it and the plug-in process the same input from activation for at least
// eight blocks and kCheckedFrames samples, and every channel must agree within kTolerance: at the
// defaults from the first sample, with every bank blending once the settings sent with the first
// block have glided in (from kGlidedFrames on). Otherwise the benchmark stops with the worst
// difference.
//
// "floor" is the engine's own cost of calling the effect's modules: the same patch document built by
// the same engine in this process (with the shaper pack beside this program), run to the same
// steady state as "effect" (its output checked against the plug-in's first), then every module in
// the run list given a process routine that does nothing, so that the scheduler walks the same awake
// modules in the same order, slice by slice, and calls each one as it calls it with work to do. The
// host's buffers, the parameter events and the audio master's block handling stay; only the modules'
// own sample loops are gone (and with them the writes of their outputs).
//
// "Automation/ramps": the plug-in at the defaults (512-sample blocks) with a point every 32 samples
// on every parameter a host may automate, each moving on a slow ramp up and down around its
// default, as a host plays automation curves; "Automation/constant": the same without points.
//
// "Instances/<N>/effect": N instances of the plug-in at the defaults, as a host with N tracks holds
// them, processed in 64-sample blocks by kWorkers threads (instance i on thread i % kWorkers, each
// thread processing its instances one after the other, block after block, the threads meeting at
// the end of every block as a host's worker pool does); "Instances/<N>/vectorised": the same for N
// `VectorisedEffect`s, each with channels of its own. A time is one instance's block: the time the
// threads spent processing in a block, over N. What grows from 16 to 64 instances is each
// instance's data falling out of the caches between its blocks (scripts/block_working_set.sh counts
// the cache lines an instance's block fetches).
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

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace vst3;
using halvane::Setting;

constexpr int32 kBlock = 512; // of the blending setting, the automation and the floor
constexpr int32 kBlocks[] = {32, 64, 128, 441, 512, 1023, 1024, 4096};
constexpr double kRate = 48000.0;
constexpr int kChannels = halvane::kChannels;
constexpr int kCheckedBlocks = 8;
constexpr int32 kCheckedFrames = 8192;
constexpr int32 kGlidedFrames = 512;
constexpr float kTolerance = 1e-6f;
constexpr int32 kAutomationSpacing = 32;
constexpr int kAutomationCycleBlocks = 64; // a ramp's way up and down, in blocks

void countAudio(benchmark::State& state, int32 block)
{
    state.counters["realtime_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A test signal: a different sine on each channel.
std::vector<std::vector<float>> inputSignal(int32 block)
{
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(static_cast<size_t>(block)));
    for (int c = 0; c < kChannels; ++c)
    {
        for (int i = 0; i < block; ++i)
            in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
    }
    return in;
}

// The built plug-in, activated and processing the input signal in host blocks of `block` samples,
// the setting's parameter values sent with its first block.
class PluginEffect
{
public:
    PluginEffect(Setting setting, int32 block)
        : module_(TS_VST3_BUNDLE), context_(Ptr<host::HostContext>::adopt(new host::HostContext(false))),
          instance_(module_.factory(), *context_.get()), block_(kChannels, block, kRate, {16, 128, 16, 16}),
          frames_(block)
    {
        IAudioProcessor* processor = instance_.processor();
        ProcessSetup setup{kRealtime, kSample32, block, kRate};
        if (processor->setupProcessing(setup) != kResultOk)
            return;
        block_.in = inputSignal(block);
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

    // The next block, with `changes` as its parameter changes when given (the points of the
    // block's first parameter changes, sent at activation, go with the first block either way).
    void ProcessBlock(IParameterChanges* changes = nullptr)
    {
        block_.outChanges->clear();
        if (changes && !firstBlock_)
            block_.data.inputParameterChanges = changes;
        instance_.processor()->process(block_.data);
        block_.data.inputParameterChanges = block_.inChanges.get();
        block_.inChanges->clear();
        block_.context.projectTimeSamples += frames_;
        firstBlock_ = false;
    }

    const std::vector<std::vector<float>>& Output() const { return block_.out; }

    IEditController* Controller() const { return instance_.controller(); }

private:
    host::Vst3Module module_;
    Ptr<host::HostContext> context_;
    host::PluginInstance instance_;
    host::MonoBusBlock block_;
    int32 frames_;
    bool active_ = false;
    bool firstBlock_ = true;
};

// A loop's input and output channels, and the pointers its Process() takes.
struct LoopBuffers
{
    explicit LoopBuffers(int32 block)
        : in(inputSignal(block)), out(kChannels, std::vector<float>(static_cast<size_t>(block)))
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

// Empty when the loop `Loop` gives the plug-in's output within kTolerance in host blocks of `frames`
// samples (from the first sample at the defaults, from kGlidedFrames on otherwise); otherwise what
// the worst difference is and where.
template <class Loop> std::string deviationFromPlugin(Setting setting, int32 frames)
{
    PluginEffect plugin(setting, frames);
    if (!plugin.Active())
        return "the plug-in refused the setup";
    Loop loop(kRate, halvane::settingsOf(setting));
    LoopBuffers buffers(frames);
    const int32 checkedFrom = setting == Setting::kDefaults ? 0 : kGlidedFrames;
    const int blocks = std::max(kCheckedBlocks, (kCheckedFrames + frames - 1) / frames);
    float worst = 0.0f;
    int worstChannel = 0;
    int worstSample = 0;
    for (int block = 0; block < blocks; ++block)
    {
        plugin.ProcessBlock();
        loop.Process(buffers.inPointers.data(), buffers.outPointers.data(), frames);
        for (int c = 0; c < kChannels; ++c)
        {
            for (int i = 0; i < frames; ++i)
            {
                if (block * frames + i < checkedFrom)
                    continue;
                const auto channel = static_cast<size_t>(c);
                const float difference = std::fabs(plugin.Output()[channel][static_cast<size_t>(i)] -
                                                   buffers.out[channel][static_cast<size_t>(i)]);
                if (!(difference <= worst))
                {
                    worst = difference;
                    worstChannel = c;
                    worstSample = block * frames + i;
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

// Long enough for the setting's glides to end and the modules it leaves idle to fall asleep.
int warmBlocks(int32 frames)
{
    return std::max(64, 32768 / frames);
}

void BM_Effect(benchmark::State& state, Setting setting, int32 frames)
{
    PluginEffect plugin(setting, frames);
    if (!plugin.Active())
    {
        state.SkipWithError("the plug-in refused the setup");
        return;
    }
    for (int warm = 0; warm < warmBlocks(frames); ++warm)
        plugin.ProcessBlock();
    for (auto _ : state)
    {
        plugin.ProcessBlock();
        benchmark::DoNotOptimize(plugin.Output()[kChannels - 1][static_cast<size_t>(frames - 1)]);
    }
    countAudio(state, frames);
}

// Every block's points of a cycle of kAutomationCycleBlocks 512-sample blocks: a point every
// kAutomationSpacing samples on every parameter the controller lets a host automate (no program
// change, nothing read-only), each on a ramp between 0.1 below and 0.1 above its default
// (kept within 0 to 1), up and back down once a cycle, the parameters' ramps out of step.
std::vector<Ptr<ParameterChanges>> automationCycle(IEditController& controller)
{
    std::vector<ParameterInfo> automated;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kCanAutomate) &&
            !(info.flags & (ParameterInfo::kIsProgramChange | ParameterInfo::kIsReadOnly)))
            automated.push_back(info);
    }
    std::vector<Ptr<ParameterChanges>> cycle;
    constexpr double kCycle = static_cast<double>(kAutomationCycleBlocks) * kBlock;
    for (int b = 0; b < kAutomationCycleBlocks; ++b)
    {
        cycle.push_back(Ptr<ParameterChanges>::adopt(
            new ParameterChanges(static_cast<int32>(automated.size()), kBlock / kAutomationSpacing)));
        for (size_t p = 0; p < automated.size(); ++p)
        {
            int32 index = 0;
            IParamValueQueue* queue = cycle.back()->addParameterData(automated[p].id, index);
            for (int32 t = kAutomationSpacing - 1; queue && t < kBlock; t += kAutomationSpacing)
            {
                const double phase =
                    std::fmod((b * kBlock + t) / kCycle + static_cast<double>(p) / automated.size(), 1.0);
                const double triangle = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
                const double value =
                    std::clamp(automated[p].defaultNormalizedValue + 0.1 * triangle, 0.0, 1.0);
                int32 pointIndex = 0;
                queue->addPoint(t, value, pointIndex);
            }
        }
    }
    return cycle;
}

// The plug-in at the defaults, its parameters automated (`ramps`) or constant.
void BM_Automation(benchmark::State& state, bool ramps)
{
    PluginEffect plugin(Setting::kDefaults, kBlock);
    if (!plugin.Active())
    {
        state.SkipWithError("the plug-in refused the setup");
        return;
    }
    const std::vector<Ptr<ParameterChanges>> cycle = automationCycle(*plugin.Controller());
    if (ramps && cycle.front()->getParameterCount() == 0)
    {
        state.SkipWithError("the controller offers no parameter to automate");
        return;
    }
    size_t next = 0;
    const auto processBlock = [&]
    {
        plugin.ProcessBlock(ramps ? cycle[next].get() : nullptr);
        next = (next + 1) % cycle.size();
    };
    for (int warm = 0; warm < 2 * kAutomationCycleBlocks; ++warm)
        processBlock();
    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize(plugin.Output()[kChannels - 1][kBlock - 1]);
    }
    state.counters["automated_parameters"] = ramps ? cycle.front()->getParameterCount() : 0;
    countAudio(state, kBlock);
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
    LoopBuffers buffers_{kBlock};
};

// Empty when the engine in this process gives the plug-in's output bit for bit over kCheckedBlocks
// blocks from activation; otherwise where they first differ.
std::string engineDeviationFromPlugin(Setting setting)
{
    PluginEffect plugin(setting, kBlock);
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
    for (int warm = 0; warm < warmBlocks(kBlock); ++warm)
        engine->ProcessBlock();
    engine->RemoveModuleWork();
    for (auto _ : state)
    {
        engine->ProcessBlock();
        benchmark::DoNotOptimize(engine->Output()[kChannels - 1][kBlock - 1]);
        benchmark::ClobberMemory();
    }
    countAudio(state, kBlock);
}

template <class Loop> void BM_Loop(benchmark::State& state, Setting setting, int32 frames)
{
    // Checked once per loop, setting and block size, however often the benchmark library runs this
    // function.
    static std::map<std::pair<Setting, int32>, std::string> deviations;
    const auto key = std::make_pair(setting, frames);
    if (deviations.find(key) == deviations.end())
        deviations[key] = deviationFromPlugin<Loop>(setting, frames);
    if (!deviations[key].empty())
    {
        state.SkipWithError(deviations[key].c_str());
        return;
    }
    auto loop = std::make_unique<Loop>(kRate, halvane::settingsOf(setting));
    LoopBuffers buffers(frames);
    for (auto _ : state)
    {
        loop->Process(buffers.inPointers.data(), buffers.outPointers.data(), frames);
        benchmark::DoNotOptimize(buffers.out[kChannels - 1][static_cast<size_t>(frames - 1)]);
        benchmark::ClobberMemory();
    }
    countAudio(state, frames);
}

constexpr int32 kInstancesBlock = 64;
constexpr int kWorkers = 6;
// Blocks timed per repetition: the instances are made once per repetition, not once per trial run
// the benchmark library would make to choose a count.
constexpr int kInstancesRounds = 5000;

// kWorkers threads that process a set of instances round by round, as a host's worker pool
// processes its tracks' plug-ins each block: in a round, thread t calls `work(i)` for each instance
// i with i % kWorkers == t, in order; the round ends when every thread is done.
class WorkerPool
{
public:
    WorkerPool(int instances, std::function<void(int)> work)
        : instances_(instances), work_(std::move(work)), start_(kWorkers + 1), done_(kWorkers + 1)
    {
        for (int t = 0; t < kWorkers; ++t)
            threads_.emplace_back([this, t] { Serve(t); });
    }

    ~WorkerPool()
    {
        stop_ = true;
        start_.arrive_and_wait();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // One round; the time the threads spent processing in it, summed, in seconds.
    double Round()
    {
        start_.arrive_and_wait();
        done_.arrive_and_wait();
        double busy = 0.0;
        for (const double seconds : busy_)
            busy += seconds;
        return busy;
    }

private:
    void Serve(int thread)
    {
        for (;;)
        {
            start_.arrive_and_wait();
            if (stop_)
                return;
            // Wall time: a thread's CPU time would cost a system call here, about what a loop's
            // block costs.
            const auto begin = std::chrono::steady_clock::now();
            for (int i = thread; i < instances_; i += kWorkers)
                work_(i);
            busy_[static_cast<size_t>(thread)] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            done_.arrive_and_wait();
        }
    }

    const int instances_;
    const std::function<void(int)> work_;
    bool stop_ = false; // written before a start the threads wait for, read after it
    double busy_[kWorkers] = {};
    std::barrier<> start_;
    std::barrier<> done_;
    std::vector<std::thread> threads_;
};

// N instances of the plug-in (`kPlugin`) or of the vectorised loop, processed by a worker pool.
template <bool kPlugin> void BM_Instances(benchmark::State& state, int instances)
{
    static std::optional<std::string> deviation;
    if (!deviation)
        deviation = deviationFromPlugin<halvane::VectorisedEffect>(Setting::kDefaults, kInstancesBlock);
    if (!deviation->empty())
    {
        state.SkipWithError(deviation->c_str());
        return;
    }
    std::vector<std::unique_ptr<PluginEffect>> plugins;
    std::vector<std::unique_ptr<halvane::VectorisedEffect>> loops;
    std::vector<std::unique_ptr<LoopBuffers>> buffers;
    for (int i = 0; i < instances; ++i)
    {
        if (kPlugin)
        {
            plugins.push_back(std::make_unique<PluginEffect>(Setting::kDefaults, kInstancesBlock));
            if (!plugins.back()->Active())
            {
                state.SkipWithError("the plug-in refused the setup");
                return;
            }
        }
        else
        {
            loops.push_back(
                std::make_unique<halvane::VectorisedEffect>(kRate, halvane::settingsOf(Setting::kDefaults)));
            buffers.push_back(std::make_unique<LoopBuffers>(kInstancesBlock));
        }
    }
    const auto process = [&](int i)
    {
        const auto at = static_cast<size_t>(i);
        if (kPlugin)
            plugins[at]->ProcessBlock();
        else
            loops[at]->Process(buffers[at]->inPointers.data(), buffers[at]->outPointers.data(),
                               kInstancesBlock);
    };
    WorkerPool pool(instances, process);
    for (int warm = 0; warm < warmBlocks(kInstancesBlock); ++warm)
        pool.Round();
    for (auto _ : state)
        state.SetIterationTime(pool.Round() / instances);
    countAudio(state, kInstancesBlock);
}

// "<group>/<variant>", or "<group>/<block>/<variant>" when `block` is given.
std::string nameOf(const char* group, int32 block, const char* variant)
{
    return std::string(group) + "/" + (block ? std::to_string(block) + "/" : std::string()) + variant;
}

// The effect and its baselines in host blocks of `frames` samples; the floor and the scalar loop
// when `all`.
void registerSetting(const char* group, Setting setting, int32 frames, bool all)
{
    benchmark::RegisterBenchmark(nameOf(group, frames, "effect").c_str(), BM_Effect, setting, frames)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(nameOf(group, frames, "vectorised").c_str(),
                                 BM_Loop<halvane::VectorisedEffect>, setting, frames)
        ->Unit(benchmark::kMicrosecond);
    if (!all)
        return;
    benchmark::RegisterBenchmark(nameOf(group, frames, "floor").c_str(), BM_Floor, setting)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(nameOf(group, frames, "scalar").c_str(), BM_Loop<halvane::ScalarEffect>,
                                 setting, frames)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv)
{
    for (const int32 frames : kBlocks)
        registerSetting("Halvane64X", Setting::kDefaults, frames, frames == kBlock);
    registerSetting("Halvane64XBlending", Setting::kEveryBankBlends, kBlock, true);
    for (const int instances : {16, 64})
    {
        benchmark::RegisterBenchmark(nameOf("Instances", instances, "effect").c_str(), BM_Instances<true>,
                                     instances)
            ->UseManualTime()
            ->Iterations(kInstancesRounds)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nameOf("Instances", instances, "vectorised").c_str(),
                                     BM_Instances<false>, instances)
            ->UseManualTime()
            ->Iterations(kInstancesRounds)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Automation/ramps", BM_Automation, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Automation/constant", BM_Automation, false)->Unit(benchmark::kMicrosecond);
    return ts_benchmark::runWithRatios(argc, argv,
                                       {{"effect", "vectorised"},
                                        {"floor", "vectorised"},
                                        {"effect", "floor"},
                                        {"effect", "scalar"},
                                        {"scalar", "vectorised"},
                                        {"ramps", "constant"}});
}
