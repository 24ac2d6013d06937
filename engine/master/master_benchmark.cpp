// The audio master on generated patches: 64 channels, each running its input through two "Level
// Adj" and a "Switch (Many->1)" while a chain of arithmetic modules with static inputs sets the
// first level and then sleeps. With a chain of 46 the patch has the size of the shipped effect
// (about 3,300 modules, 196 of them awake); other chain lengths change only the number of sleeping
// modules. Run with --benchmark_repetitions and --benchmark_enable_random_interleaving=true; the
// ratios printed at the end are medians of per-repetition ratios.
//   Build/chain N: building the graph from the document (teardown not timed): modules, peak heap,
//                  and time and heap per module, which must stay flat as the patch grows.
//   RunPatch/engine: host blocks of 512 samples at 48 kHz through the 3,300-module patch:
//                  nanoseconds per awake module-sample and the share of the real-time budget.
//   RunPatch/engine, outputs copied: the same with level A writing its own buffer and "VST
//                  Output" copying it into the host's output channel, rather than level A writing
//                  there in place.
//   RunPatch/hand loop, engine passes: the same arithmetic with the engine's memory traffic (level A
//                  from the host's input into its buffer, copy out, per internal block).
//   RunPatch/hand loop, one pass: the same arithmetic with the least memory traffic.
//   RunPatch/hand loop, module calls: one pass, but made of one call per channel and internal block
//                  to a module object: the floor of running modules slice by slice, beside which
//                  the engine is measured too.
//   Sleepers/chain N: RunPatch/engine with the same awake modules and more or fewer sleeping ones;
//                  the ratios to the smallest patch show what a sleeping module costs.

#include "benchmark_support/ratio_reporter.h"
#include "engine/events/samp_block.h"
#include "engine/master/block_size.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/master/ug_vst_io.h"
#include "engine/voices/ug_container.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Heap accounting for the peak-memory figure: bytes in use now and the highest since the last reset.
namespace
{
std::atomic<int64_t> heapInUse{0};
std::atomic<int64_t> heapPeak{0};

void* countedAllocation(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    const int64_t now = heapInUse.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) +
                        static_cast<int64_t>(malloc_usable_size(block));
    int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
    {
    }
    return block;
}

void countedFree(void* block)
{
    if (!block)
        return;
    heapInUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
    std::free(block);
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void operator delete(void* block) noexcept
{
    countedFree(block);
}
void operator delete[](void* block) noexcept
{
    countedFree(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    countedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    countedFree(block);
}

namespace
{
constexpr int kChannels = 64;
constexpr int kShippedChain = 46;
constexpr int32_t kHostBlock = 512;
constexpr float kSampleRate = 48000.0f;

// Inside the first container, channel c: handles from 1000 + 1000 c.
//   chain: "Level Adj" (8 V x 9 V), then alternately "Subtract" (- 0.1 V) and "Level Adj" (x 9 V)
//   modulation switch: "Switch (Many->1)" with the chain's end as its only input
//   level A: input x modulation; level B: x 10 V (a plain copy); output switch: level B or the dry
//   input, choosing level B.
std::string generatedPatch(int chainLength)
{
    std::string modules;
    std::string lines;
    for (int c = 0; c < kChannels; ++c)
    {
        const int base = 1000 + 1000 * c;
        for (int k = 0; k < chainLength; ++k)
        {
            const bool subtract = k % 2 == 1;
            modules += ModuleElement(subtract ? "Subtract" : "Level Adj", base + k,
                                     subtract ? "<Plug Idx=\"1\" Default=\"0.1\"/>"
                                              : "<Plug Idx=\"1\" Default=\"9\"/>");
            if (k > 0)
                lines += LineElement(base + k - 1, 2, base + k, 0);
        }
        const int modSwitch = base + 950, levelA = base + 951, levelB = base + 952, outSwitch = base + 953;
        modules += ModuleElement("Switch (Many->1)", modSwitch, "<Plug AutoCopy=\"2\" Id=\"2\"/>");
        modules += ModuleElement("Level Adj", levelA);
        modules += ModuleElement("Level Adj", levelB, "<Plug Idx=\"1\" Default=\"10\"/>");
        modules += ModuleElement("Switch (Many->1)", outSwitch,
                                 "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>");
        lines += LineElement(base + chainLength - 1, 2, modSwitch, 2);
        lines += LineElement(3, c, levelA, 0);
        lines += LineElement(modSwitch, 1, levelA, 1);
        lines += LineElement(levelA, 2, levelB, 0);
        lines += LineElement(levelB, 2, outSwitch, 2);
        lines += LineElement(3, c, outSwitch, 3);
        lines += LineElement(outSwitch, 1, 3, kChannels + c);
    }
    return PatchDocument(FirstContainer(kChannels, kChannels, false, false, modules, lines));
}

const std::string& patchText(int chainLength)
{
    static std::map<int, std::string> texts;
    auto& text = texts[chainLength];
    if (text.empty())
        text = generatedPatch(chainLength);
    return text;
}

int64_t countModules(const ug_container& container)
{
    int64_t count = 0;
    for (const ug_base* module : container.Modules())
    {
        ++count;
        if (const auto* nested = dynamic_cast<const ug_container*>(module))
            count += countModules(*nested);
    }
    return count;
}

EngineDriver::Settings settings()
{
    return {.sampleRate = kSampleRate, .maxBlockSize = kHostBlock, .latencyMode = 0};
}

void BM_Build(benchmark::State& state, int chainLength)
{
    RegisterMasterTestTypes();
    const std::string& text = patchText(chainLength);
    int64_t peak = 0;
    int64_t modules = 0;
    std::chrono::steady_clock::duration built{};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const int64_t before = heapInUse.load();
        heapPeak.store(before);
        auto driver = std::make_unique<EngineDriver>(text, settings());
        built += std::chrono::steady_clock::now() - start;
        peak = heapPeak.load() - before;
        state.PauseTiming();
        modules = countModules(*driver->Master().TopContainer());
        driver.reset();
        state.ResumeTiming();
    }
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["heap_kiB_per_module"] = static_cast<double>(peak) / 1024.0 / static_cast<double>(modules);
    state.counters["us_per_module"] = std::chrono::duration<double, std::micro>(built).count() /
                                      static_cast<double>(std::max<int64_t>(modules, 1) * state.iterations());
}

// The host's buffers, one set that every RunPatch benchmark reads and writes, so that the engine and
// the hand loops meet the same placement: one page-aligned allocation, the input channels side by
// side and then, a cache line further, the output channels, each channel a cache line longer than a
// block, so that no channel starts a multiple of 4 KiB apart from its output (loads would then wait
// on unrelated stores: 64 channels of 2,112 bytes are exactly 33 pages) and every run of the program
// meets the same placement.
class Signals
{
public:
    static Signals& shared()
    {
        static Signals signals;
        return signals;
    }

    const float* input(int channel) const { return inputPointers_[static_cast<size_t>(channel)]; }
    float* output(int channel) const { return outputPointers_[static_cast<size_t>(channel)]; }
    const std::vector<const float*>& inputs() const { return inputPointers_; }
    const std::vector<float*>& outputs() const { return outputPointers_; }

private:
    static constexpr size_t kChannelStride = kHostBlock + 16;
    static constexpr size_t kLine = 16; // floats
    static constexpr size_t kPage = 4096;
    static constexpr size_t kBytes =
        ((2 * kChannels * kChannelStride + kLine) * sizeof(float) + kPage - 1) / kPage * kPage;

    Signals() : memory_(static_cast<float*>(std::aligned_alloc(kPage, kBytes)))
    {
        for (int c = 0; c < kChannels; ++c)
        {
            float* in = memory_.get() + static_cast<size_t>(c) * kChannelStride;
            float* out = memory_.get() + static_cast<size_t>(kChannels + c) * kChannelStride + kLine;
            for (int i = 0; i < kHostBlock; ++i)
            {
                in[i] = 0.5f * std::sin(0.01f * static_cast<float>(i + 37 * c));
                out[i] = 0.0f;
            }
            inputPointers_.push_back(in);
            outputPointers_.push_back(out);
        }
    }

    struct Free
    {
        void operator()(float* block) const { std::free(block); }
    };
    std::unique_ptr<float[], Free> memory_;
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;
};

// The timed host blocks, a function of their own so that callgrind can count them alone
// (--toggle-collect='*engineBlocks*'; divide by the iterations reported).
[[gnu::noinline]] void engineBlocks(benchmark::State& state, EngineDriver& driver, const Signals& signals)
{
    for (auto _ : state)
    {
        driver.ProcessBlock(kHostBlock, signals.inputs(), signals.outputs());
        benchmark::ClobberMemory();
    }
}

// Host blocks through a built patch until the timing loop ends; reports per awake module-sample.
void runEngine(benchmark::State& state, int chainLength, bool writesInPlace)
{
    RegisterMasterTestTypes();
    EngineDriver driver(patchText(chainLength), settings());
    driver.Master().PluginOutput()->SetWritesInPlace(writesInPlace);
    const Signals& signals = Signals::shared();
    // Until every static module has written its block and gone to sleep.
    for (int i = 0; i < 4; ++i)
        driver.ProcessBlock(kHostBlock, signals.inputs(), signals.outputs());

    const auto start = std::chrono::steady_clock::now();
    engineBlocks(state, driver, signals);
    const double blockNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));

    int64_t awake = 0;
    for (size_t i = 0; i < driver.Master().RunListSize(); ++i)
        awake += driver.Master().IsAwake(driver.Master().RunListEntry(i)) ? 1 : 0;
    state.counters["modules"] = static_cast<double>(countModules(*driver.Master().TopContainer()));
    state.counters["awake"] = static_cast<double>(awake);
    state.counters["ns_per_awake_module_sample"] =
        blockNs / static_cast<double>(std::max<int64_t>(awake, 1) * kHostBlock);
    state.counters["budget_share_pct"] = 100.0 * blockNs / (1e9 * kHostBlock / kSampleRate);
}

void BM_RunEngine(benchmark::State& state)
{
    runEngine(state, kShippedChain, true);
}

void BM_RunEngineOutputsCopied(benchmark::State& state)
{
    runEngine(state, kShippedChain, false);
}

// A gain per channel for the hand loops: the value does not change the work.
std::vector<float> channelGains()
{
    return std::vector<float>(kChannels, 0.375f);
}

// The engine's memory traffic by hand: per internal block and channel, level A reads the host's
// input in place and writes its own buffer, level B (x 1) and the output switch pass that buffer on
// unchanged, and the output copies it to the host.
void BM_HandLoopEnginePasses(benchmark::State& state)
{
    const Signals& signals = Signals::shared();
    const std::vector<float> gains = channelGains();
    const int32_t internal = ComputeInternalBlockSize(kHostBlock);
    std::vector<std::vector<float>> levelA(kChannels, std::vector<float>(internal));
    for (auto _ : state)
    {
        for (int32_t start = 0; start < kHostBlock; start += internal)
        {
            for (int c = 0; c < kChannels; ++c)
            {
                const float* host = signals.input(c) + start;
                float* out = signals.output(c) + start;
                float* pa = levelA[c].data();
                const float gain = gains[c];
                for (int32_t i = 0; i < internal; ++i)
                    pa[i] = host[i] * gain;
                for (int32_t i = 0; i < internal; ++i)
                    out[i] = pa[i];
            }
            benchmark::ClobberMemory();
        }
    }
}

// The same result with the least memory traffic: one read of the input, one write of the output.
void BM_HandLoopOnePass(benchmark::State& state)
{
    const Signals& signals = Signals::shared();
    const std::vector<float> gains = channelGains();
    for (auto _ : state)
    {
        for (int c = 0; c < kChannels; ++c)
        {
            const float* in = signals.input(c);
            float* out = signals.output(c);
            const float gain = gains[c];
            for (int32_t i = 0; i < kHostBlock; ++i)
                out[i] = in[i] * gain;
        }
        benchmark::ClobberMemory();
    }
}

// The least the engine's model can cost: one call per channel and internal block to a separately
// allocated module that multiplies the host's input straight into the host's output (no scheduler,
// no events, no lent or copied buffers).
class SliceMultiplier
{
public:
    SliceMultiplier(const float* in, float* out, float gain) : in_(in), out_(out), gain_(gain) {}
    virtual ~SliceMultiplier() = default;
    virtual void Run(int32_t start, int32_t count)
    {
        for (int32_t i = start; i < start + count; ++i)
            out_[i] = in_[i] * gain_;
    }

private:
    const float* in_;
    float* out_;
    float gain_;
    std::array<char, 192> rest_{}; // the size of a small module
};

void BM_HandLoopModuleCalls(benchmark::State& state)
{
    const Signals& signals = Signals::shared();
    const std::vector<float> gains = channelGains();
    const int32_t internal = ComputeInternalBlockSize(kHostBlock);
    std::vector<std::unique_ptr<SliceMultiplier>> modules;
    for (int c = 0; c < kChannels; ++c)
        modules.push_back(std::make_unique<SliceMultiplier>(signals.input(c), signals.output(c), gains[c]));
    for (auto _ : state)
    {
        for (int32_t start = 0; start < kHostBlock; start += internal)
        {
            for (const auto& module : modules)
                module->Run(start, internal);
            benchmark::ClobberMemory();
        }
    }
}

// Chain lengths for about 380, 3,300, 10,000 and 24,700 modules.
constexpr int kChains[] = {1, 46, 150, 380};

void registerBenchmarks()
{
    for (const int chain : kChains)
    {
        benchmark::RegisterBenchmark(("Build/chain " + std::to_string(chain)).c_str(), BM_Build, chain)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Sleepers/chain " + std::to_string(chain)).c_str(), runEngine, chain,
                                     true)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("RunPatch/engine", BM_RunEngine)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RunPatch/engine, outputs copied", BM_RunEngineOutputsCopied)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RunPatch/hand loop, engine passes", BM_HandLoopEnginePasses)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RunPatch/hand loop, one pass", BM_HandLoopOnePass)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RunPatch/hand loop, module calls", BM_HandLoopModuleCalls)
        ->Unit(benchmark::kMicrosecond);
}
} // namespace

int main(int argc, char** argv)
{
    registerBenchmarks();
    return ts_benchmark::runWithRatios(argc, argv,
                                       {{"engine", "hand loop, engine passes"},
                                        {"engine, outputs copied", "hand loop, engine passes"},
                                        {"engine", "engine, outputs copied"},
                                        {"engine", "hand loop, one pass"},
                                        {"engine", "hand loop, module calls"},
                                        {"hand loop, module calls", "hand loop, one pass"},
                                        {"chain 46", "chain 1"},
                                        {"chain 150", "chain 1"},
                                        {"chain 380", "chain 1"}});
}
