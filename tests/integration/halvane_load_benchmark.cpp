// What a user waits for when "Halvane 64X" loads, in the built plug-in with its shaper pack:
//
// - Load/instance: one instance created as a host creates it (processor and controller, set up,
//   initialised and connected) and activated, which builds its patch; Load/level is the same for the
//   64-channel level test plug-in, whose patch holds 64 modules.
// - FirstBlock/first: the first process() of a freshly activated instance; FirstBlock/steady: a
//   process() of an instance that has run a while. Their ratio is what the first block costs more;
//   "page_faults" counts the pages the first block touched for the first time (each a trip into the
//   kernel on the audio thread).
// - Memory/further: the heap in use (mallinfo2) that each instance adds once one is loaded, as
//   "further_MB" per instance, and the resident memory it adds ("further_RSS_MB": pages the process
//   has touched, heap or not).
// - OneBlockRun: a whole ts_host render of one 512-sample block of 64 channels, the shipped effect
//   against the level test plug-in: start-up and shut-down as a user meets them on the command line.
//
//   ts_halvane_load_benchmark --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include "benchmark_support/ratio_reporter.h"
#include "tools/host/command_line.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"

#include <malloc.h>
#include <sndfile.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

// One instance, created and activated as a host does before its first block.
struct ActiveInstance
{
    explicit ActiveInstance(const char* path) : instance(bundle(path).factory(), hostContext(), &kSetup)
    {
        instance.processor()->setupProcessing(const_cast<ProcessSetup&>(kSetup));
        instance.component()->setActive(1);
        instance.processor()->setProcessing(1);
    }
    ~ActiveInstance()
    {
        instance.processor()->setProcessing(0);
        instance.component()->setActive(0);
    }
    ActiveInstance(const ActiveInstance&) = delete;
    ActiveInstance& operator=(const ActiveInstance&) = delete;

    host::PluginInstance instance;
};

void load(benchmark::State& state, const char* path)
{
    bundle(path); // the library is loaded off the clock
    {
        ActiveInstance warm(path);
    } // and its process-wide tables made by the first instance
    for (auto _ : state)
    {
        ActiveInstance instance(path);
        benchmark::DoNotOptimize(instance.instance.processor());
    }
}

// A block of 64 channels whose inputs carry a sine each.
std::unique_ptr<host::MonoBusBlock> signalBlock()
{
    auto block = std::make_unique<host::MonoBusBlock>(kChannels, kBlock, kRate,
                                                      host::MonoBusBlock::Capacities{4, 128, 16, 16});
    for (int c = 0; c < kChannels; ++c)
    {
        for (int i = 0; i < kBlock; ++i)
            block->in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
        block->inPointers[static_cast<size_t>(c)] = block->in[static_cast<size_t>(c)].data();
    }
    return block;
}

// The page faults the calling thread has taken that needed no read from disk.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void firstBlock(benchmark::State& state)
{
    {
        ActiveInstance warm(TS_VST3_BUNDLE);
    }
    auto block = signalBlock();
    double faults = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto instance = std::make_unique<ActiveInstance>(TS_VST3_BUNDLE);
        const long faultsBefore = minorFaults();
        state.ResumeTiming();
        instance->instance.processor()->process(block->data);
        state.PauseTiming();
        faults += static_cast<double>(minorFaults() - faultsBefore);
        instance.reset();
        block->outChanges->clear();
        state.ResumeTiming();
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void steadyBlock(benchmark::State& state)
{
    ActiveInstance instance(TS_VST3_BUNDLE);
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
    ActiveInstance first(TS_VST3_BUNDLE);
    auto block = signalBlock();
    first.instance.processor()->process(block->data);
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
            further.push_back(std::make_unique<ActiveInstance>(TS_VST3_BUNDLE));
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

BENCHMARK_CAPTURE(load, instance, TS_VST3_BUNDLE)
    ->Name("Load/instance")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, level, TS_LEVEL_TEST_BUNDLE)
    ->Name("Load/level")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstBlock)->Name("FirstBlock/first")->UseRealTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(steadyBlock)->Name("FirstBlock/steady")->UseRealTime()->Unit(benchmark::kMicrosecond);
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
    return ts_benchmark::runWithRatios(argc, argv,
                                       {{"instance", "level"}, {"first", "steady"}, {"halvane", "level"}});
}
