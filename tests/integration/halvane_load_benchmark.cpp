// What a user waits for when "Halvane 64X" loads, in the built plug-in with its shaper pack:
//
// - Load/further_instance: one instance created as a host creates it (processor and controller,
//   set up, initialised and connected) and activated, which builds its patch, while eight earlier
//   instances live and have played, as a project's other tracks do; each iteration's instance lives
//   on too (the ninth to the sixteenth are timed), so that every one takes memory the process has
//   not used before, as in a host. "page_faults" counts the process's page faults per instance,
//   pages made resident ahead included; "fault_traps" only those the creating thread took one at a
//   time, each a trap into the kernel (its software event; 0 where the system lets no process count
//   it).
//   Load/further_level is the same for the 64-channel level test plug-in, whose patch holds 64
//   modules.
// - Load/first_instance: the first instance of a process, the library load included: a process of
//   its own (ts_first_instance_probe, which links nothing of the plug-in) per iteration times, on
//   its own clock, the bundle's library opened with its entry and factory ("library_ms": the
//   dynamic loader, the libraries it pulls in, static initialisation), the instance created and
//   connected ("create_ms") and set up and activated ("activate_ms"); "page_faults" is the
//   process's over all three.
// - FirstBlock/first: the first process() of a freshly activated instance; FirstBlock/steady: a
//   process() of an instance that has run a while. Their ratio is what the first block costs more;
//   "page_faults" counts the pages the first block touched for the first time (each a trip into the
//   kernel on the audio thread).
// - FreshThread/first_instance: the first process() of the first instance of a process, on a
//   thread that has never called the plug-in, as a host's new audio thread meets it (each iteration
//   runs in a process of its own: this program started again); FreshThread/further_instance: the
//   same for an instance made while another one lives, so the process's shared tables exist;
//   FreshThread/steady: a block of an instance that has played a while. Each process() alone is
//   timed, on its own thread; "page_faults" counts the faults of that thread in the call.
//   FreshThread/first_instance_ramps and FreshThread/further_instance_ramps: the same first calls
//   with a point every 32 samples on every parameter a host may automate, each moving (a ramp down
//   across the block from 0.1 above its default), as a host starting playback over automation
//   sends. "block_share" is the call's time over the block's duration (512 samples at 48 kHz).
// - Memory/further: the heap in use (mallinfo2) that each further instance adds while eight others
//   live and have played, as "further_MB" per instance, and the resident memory it adds
//   ("further_RSS_MB": pages the process has touched, heap or not), each having played a block.
// - OneBlockRun: a whole ts_host render of one 512-sample block of 64 channels, the shipped effect
//   against the level test plug-in: start-up and shut-down as a user meets them on the command line.
//
//   ts_halvane_load_benchmark --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include "benchmark_support/ratio_reporter.h"
#include "engine/events/testing/page_fault_traps.h"
#include "tests/integration/testing/active_instance.h"
#include "tools/host/command_line.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"

#include <malloc.h>
#include <sndfile.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kBlock = 512;
constexpr double kRate = 48000.0;
constexpr int kChannels = 64;

const ProcessSetup kSetup{kRealtime, kSample32, kBlock, kRate};

// The plug-in library stays loaded for the whole program, as a host keeps it once scanned.
host::Vst3Module& bundle(const char* path)
{
    static std::vector<std::unique_ptr<host::Vst3Module>> modules;
    static std::vector<std::string> paths;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (paths[i] == path)
            return *modules[i];
    }
    modules.push_back(std::make_unique<host::Vst3Module>(path));
    paths.emplace_back(path);
    return *modules.back();
}

host::HostContext& hostContext()
{
    static auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
    return *context.get();
}

// One instance of the bundle at `path`, as a host makes it before its first block.
std::unique_ptr<ActiveInstance> makeInstance(const char* path)
{
    return std::make_unique<ActiveInstance>(bundle(path), hostContext(), kSetup);
}

// `text` as one word of a shell command.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A block of 64 channels whose inputs carry a sine each.
std::unique_ptr<host::MonoBusBlock> signalBlock()
{
    auto block = std::make_unique<host::MonoBusBlock>(kChannels, kBlock, kRate,
                                                      host::MonoBusBlock::Capacities{256, 128, 32, 16});
    for (int c = 0; c < kChannels; ++c)
    {
        for (int i = 0; i < kBlock; ++i)
            block->in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
        block->inPointers[static_cast<size_t>(c)] = block->in[static_cast<size_t>(c)].data();
    }
    return block;
}

// A point every kRampSpacing samples on every parameter of `instance` a host may automate (no
// program change, nothing read-only), each on a ramp down across the block from 0.1 above its
// default, into `block`'s parameter changes: what a host that starts playback over automation
// sends with the first block. False when a queue is full.
constexpr int32 kRampSpacing = 32;

bool addRamps(host::PluginInstance& instance, host::MonoBusBlock& block)
{
    IEditController* controller = instance.controller();
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk ||
            !(info.flags & ParameterInfo::kCanAutomate) ||
            (info.flags & (ParameterInfo::kIsProgramChange | ParameterInfo::kIsReadOnly)))
            continue;
        int32 index = 0;
        IParamValueQueue* queue = block.inChanges->addParameterData(info.id, index);
        for (int32 t = kRampSpacing - 1; t < kBlock; t += kRampSpacing)
        {
            const double value =
                std::clamp(info.defaultNormalizedValue + 0.1 - 0.2 * (t + 1) / kBlock, 0.0, 1.0);
            int32 pointIndex = 0;
            if (!queue || queue->addPoint(t, value, pointIndex) != kResultOk)
                return false;
        }
    }
    return true;
}

// The page faults that needed no read from disk, taken by the calling thread (RUSAGE_THREAD) or
// the whole process (RUSAGE_SELF).
long minorFaults(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt;
}

constexpr int kAliveBefore = 8;
constexpr int kFurtherTimed = 8;

void furtherInstance(benchmark::State& state, const char* path)
{
    std::vector<std::unique_ptr<ActiveInstance>> alive;
    {
        auto block = signalBlock();
        for (int i = 0; i < kAliveBefore; ++i)
        {
            alive.push_back(makeInstance(path));
            block->outChanges->clear();
            alive.back()->instance.processor()->process(block->data);
        }
    }
    // Memory that instances of earlier repetitions gave back goes back to the system, so that the
    // timed instances take pages the process has not touched, as a host's instances do.
    malloc_trim(0);
    double faults = 0.0;
    double traps = 0.0;
    page_fault_traps::Counter trapCounter;
    for (auto _ : state)
    {
        const long faultsBefore = minorFaults(RUSAGE_SELF);
        const auto trapped = trapCounter.during([&] { alive.push_back(makeInstance(path)); });
        faults += static_cast<double>(minorFaults(RUSAGE_SELF) - faultsBefore);
        traps += static_cast<double>(std::max<int64_t>(trapped, 0));
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["fault_traps"] = benchmark::Counter(traps, benchmark::Counter::kAvgIterations);
}

// The seconds of each step of a process's first instance, as ts_first_instance_probe prints them.
struct FirstInstanceSteps
{
    double library = 0.0;
    double create = 0.0;
    double activate = 0.0;
    long faults = 0;
};

void firstInstance(benchmark::State& state)
{
    FirstInstanceSteps sum;
    for (auto _ : state)
    {
        const std::string command = shellQuoted(TS_FIRST_INSTANCE_PROBE) + " " + shellQuoted(TS_VST3_BUNDLE);
        FILE* child = popen(command.c_str(), "r");
        FirstInstanceSteps steps;
        const bool read = child && std::fscanf(child, "%lf %lf %lf %ld", &steps.library, &steps.create,
                                               &steps.activate, &steps.faults) == 4;
        const int status = child ? pclose(child) : -1;
        if (!read || status != 0)
        {
            state.SkipWithError("the probe process gave no figures");
            return;
        }
        state.SetIterationTime(steps.library + steps.create + steps.activate);
        sum.library += steps.library;
        sum.create += steps.create;
        sum.activate += steps.activate;
        sum.faults += steps.faults;
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["library_ms"] = benchmark::Counter(sum.library * 1e3, perIteration);
    state.counters["create_ms"] = benchmark::Counter(sum.create * 1e3, perIteration);
    state.counters["activate_ms"] = benchmark::Counter(sum.activate * 1e3, perIteration);
    state.counters["page_faults"] = benchmark::Counter(static_cast<double>(sum.faults), perIteration);
}

void firstBlock(benchmark::State& state)
{
    {
        ActiveInstance warm(bundle(TS_VST3_BUNDLE), hostContext(), kSetup);
    }
    auto block = signalBlock();
    double faults = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto instance = makeInstance(TS_VST3_BUNDLE);
        const long faultsBefore = minorFaults(RUSAGE_THREAD);
        state.ResumeTiming();
        instance->instance.processor()->process(block->data);
        state.PauseTiming();
        faults += static_cast<double>(minorFaults(RUSAGE_THREAD) - faultsBefore);
        instance.reset();
        block->outChanges->clear();
        state.ResumeTiming();
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void steadyBlock(benchmark::State& state)
{
    ActiveInstance instance(bundle(TS_VST3_BUNDLE), hostContext(), kSetup);
    auto block = signalBlock();
    for (int warm = 0; warm < 64; ++warm)
    {
        block->outChanges->clear();
        instance.instance.processor()->process(block->data);
        block->context.projectTimeSamples += kBlock;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        block->outChanges->clear();
        block->context.projectTimeSamples += kBlock;
        state.ResumeTiming();
        instance.instance.processor()->process(block->data);
    }
}

// The time of one process() and the page faults its thread took in it.
struct TimedCall
{
    double seconds = 0.0;
    long faults = 0;
};

TimedCall timedProcess(IAudioProcessor* processor, host::MonoBusBlock& block)
{
    block.outChanges->clear();
    const long faultsBefore = minorFaults(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    processor->process(block.data);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), minorFaults(RUSAGE_THREAD) - faultsBefore};
}

// The first process() of `instance`, on a thread of its own.
TimedCall firstCallOnNewThread(ActiveInstance& instance, host::MonoBusBlock& block)
{
    TimedCall call;
    std::thread audio([&] { call = timedProcess(instance.instance.processor(), block); });
    audio.join();
    return call;
}

// The argument that makes this program time the first call of its first instance and print it
// (followed by "ramps": with automation in that call).
constexpr const char* kFirstInstanceArgument = "--time-first-instance";

int timeFirstInstance(bool ramps)
{
    ActiveInstance instance(bundle(TS_VST3_BUNDLE), hostContext(), kSetup);
    auto block = signalBlock();
    if (ramps && !addRamps(instance.instance, *block))
        return 1;
    const TimedCall call = firstCallOnNewThread(instance, *block);
    std::printf("%.9f %ld\n", call.seconds, call.faults);
    return 0;
}

constexpr double kBlockSeconds = kBlock / kRate;

void firstInstanceOnFreshThread(benchmark::State& state, bool ramps)
{
    double faults = 0.0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const std::string command = shellQuoted(std::filesystem::read_symlink("/proc/self/exe").string()) +
                                    " " + kFirstInstanceArgument + (ramps ? " ramps" : "");
        FILE* child = popen(command.c_str(), "r");
        TimedCall call;
        const bool read = child && std::fscanf(child, "%lf %ld", &call.seconds, &call.faults) == 2;
        if (child)
            pclose(child);
        if (!read)
        {
            state.SkipWithError("the timing process gave no figures");
            return;
        }
        state.SetIterationTime(call.seconds);
        faults += static_cast<double>(call.faults);
        seconds += call.seconds;
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["block_share"] =
        benchmark::Counter(seconds / kBlockSeconds, benchmark::Counter::kAvgIterations);
}

void furtherInstanceOnFreshThread(benchmark::State& state, bool ramps)
{
    // The first instance lives on, as a host's other tracks do, and has played.
    ActiveInstance first(bundle(TS_VST3_BUNDLE), hostContext(), kSetup);
    auto block = signalBlock();
    firstCallOnNewThread(first, *block);
    double faults = 0.0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto instance = makeInstance(TS_VST3_BUNDLE);
        block->inChanges->clear();
        if (ramps && !addRamps(instance->instance, *block))
        {
            state.SkipWithError("a parameter queue is full");
            return;
        }
        const TimedCall call = firstCallOnNewThread(*instance, *block);
        state.SetIterationTime(call.seconds);
        faults += static_cast<double>(call.faults);
        seconds += call.seconds;
        instance.reset();
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["block_share"] =
        benchmark::Counter(seconds / kBlockSeconds, benchmark::Counter::kAvgIterations);
}

void steadyOnItsThread(benchmark::State& state)
{
    ActiveInstance instance(bundle(TS_VST3_BUNDLE), hostContext(), kSetup);
    auto block = signalBlock();
    for (int warm = 0; warm < 64; ++warm)
    {
        timedProcess(instance.instance.processor(), *block);
        block->context.projectTimeSamples += kBlock;
    }
    double faults = 0.0;
    for (auto _ : state)
    {
        const TimedCall call = timedProcess(instance.instance.processor(), *block);
        block->context.projectTimeSamples += kBlock;
        state.SetIterationTime(call.seconds);
        faults += static_cast<double>(call.faults);
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

// The process's resident memory in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0;
    double resident = 0.0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void furtherInstanceMemory(benchmark::State& state)
{
    constexpr int kFurther = 4;
    auto block = signalBlock();
    std::vector<std::unique_ptr<ActiveInstance>> alive;
    for (int i = 0; i < kAliveBefore; ++i)
    {
        alive.push_back(makeInstance(TS_VST3_BUNDLE));
        block->outChanges->clear();
        alive.back()->instance.processor()->process(block->data);
    }
    double perInstance = 0.0;
    double residentPerInstance = 0.0;
    for (auto _ : state)
    {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        const double residentBefore = residentBytes();
        std::vector<std::unique_ptr<ActiveInstance>> further;
        for (int i = 0; i < kFurther; ++i)
        {
            further.push_back(makeInstance(TS_VST3_BUNDLE));
            block->outChanges->clear();
            further.back()->instance.processor()->process(block->data);
        }
        const size_t after = mallinfo2().uordblks;
        perInstance = (static_cast<double>(after) - static_cast<double>(before)) / kFurther;
        residentPerInstance = (residentBytes() - residentBefore) / kFurther;
    }
    state.counters["further_MB"] = perInstance / (1024.0 * 1024.0);
    state.counters["further_RSS_MB"] = residentPerInstance / (1024.0 * 1024.0);
}

// One block of 64 channels of a sine, the input of the one-block renders.
const std::string& oneBlockFile()
{
    static const std::string path = []
    {
        const std::string file =
            (std::filesystem::temp_directory_path() / "ts_load_benchmark_in.wav").string();
        SF_INFO info{};
        info.samplerate = static_cast<int>(kRate);
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<float> frames(static_cast<size_t>(kBlock) * kChannels);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = 0.5f * std::sin(0.001f * static_cast<float>(i));
        sf_writef_float(out, frames.data(), kBlock);
        sf_close(out);
        return file;
    }();
    return path;
}

void oneBlockRun(benchmark::State& state, const char* path)
{
    const std::string outPath =
        (std::filesystem::temp_directory_path() / "ts_load_benchmark_out.wav").string();
    const std::vector<std::string> args{"render", path,      "--in", oneBlockFile(), "--out",
                                        outPath,  "--block", "512",  "--quiet"};
    for (auto _ : state)
    {
        std::ostringstream out, err;
        if (host::runHost(args, out, err) != 0)
        {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
}

BENCHMARK_CAPTURE(furtherInstance, further_instance, TS_VST3_BUNDLE)
    ->Name("Load/further_instance")
    ->UseRealTime()
    ->Iterations(kFurtherTimed)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(furtherInstance, further_level, TS_LEVEL_TEST_BUNDLE)
    ->Name("Load/further_level")
    ->UseRealTime()
    ->Iterations(kFurtherTimed)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstInstance)
    ->Name("Load/first_instance")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstBlock)->Name("FirstBlock/first")->UseRealTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(steadyBlock)->Name("FirstBlock/steady")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(firstInstanceOnFreshThread, first_instance, false)
    ->Name("FreshThread/first_instance")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(furtherInstanceOnFreshThread, further_instance, false)
    ->Name("FreshThread/further_instance")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(firstInstanceOnFreshThread, first_instance_ramps, true)
    ->Name("FreshThread/first_instance_ramps")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(furtherInstanceOnFreshThread, further_instance_ramps, true)
    ->Name("FreshThread/further_instance_ramps")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(steadyOnItsThread)->Name("FreshThread/steady")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(furtherInstanceMemory)
    ->Name("Memory/further")
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneBlockRun, halvane, TS_VST3_BUNDLE)
    ->Name("OneBlockRun/halvane")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneBlockRun, level, TS_LEVEL_TEST_BUNDLE)
    ->Name("OneBlockRun/level")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if ((argc == 2 || (argc == 3 && std::strcmp(argv[2], "ramps") == 0)) &&
        std::strcmp(argv[1], kFirstInstanceArgument) == 0)
        return timeFirstInstance(argc == 3);
    return ts_benchmark::runWithRatios(argc, argv,
                                       {{"further_instance", "further_level"},
                                        {"first", "steady"},
                                        {"first_instance", "steady"},
                                        {"further_instance", "steady"},
                                        {"first_instance_ramps", "steady"},
                                        {"further_instance_ramps", "steady"},
                                        {"halvane", "level"}});
}
