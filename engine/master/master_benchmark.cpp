// The audio master on a generated patch the size of the shipped effect: 64 channels, each running
// its input through two "Level Adj" and a "Switch (Many->1)" while a chain of arithmetic modules
// with static inputs sets the first level and then sleeps (about 3,300 modules in all).
//   BM_BuildPatch: building the graph from the document (time and peak heap).
//   BM_RunPatch: host blocks of 512 samples at 48 kHz: nanoseconds per module-sample, the share of
//                the real-time budget, and the ratio to BM_HandLoop.
//   BM_HandLoop: the same arithmetic on the same number of channels as a hand-written loop.

#include "engine/core/samp_block.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/voices/ug_container.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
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
constexpr int kChainLength = 46;
constexpr int32_t kHostBlock = 512;
constexpr float kSampleRate = 48000.0f;

// Inside the first container, channel c: handles from 1000 + 100 c.
//   chain: "Level Adj" (8 V x 9 V), then alternately "Subtract" (- 0.1 V) and "Level Adj" (x 9 V)
//   modulation switch: "Switch (Many->1)" with the chain's end as its only input
//   level A: input x modulation; level B: x 10 V (a plain copy); output switch: level B or the dry
//   input, choosing level B.
std::string generatedPatch()
{
    std::string modules;
    std::string lines;
    for (int c = 0; c < kChannels; ++c)
    {
        const int base = 1000 + 100 * c;
        for (int k = 0; k < kChainLength; ++k)
        {
            const bool subtract = k % 2 == 1;
            modules += ModuleElement(subtract ? "Subtract" : "Level Adj", base + k,
                                     subtract ? "<Plug Idx=\"1\" Default=\"0.1\"/>"
                                              : "<Plug Idx=\"1\" Default=\"9\"/>");
            if (k > 0)
                lines += LineElement(base + k - 1, 2, base + k, 0);
        }
        const int modSwitch = base + 50, levelA = base + 51, levelB = base + 52, outSwitch = base + 53;
        modules += ModuleElement("Switch (Many->1)", modSwitch, "<Plug AutoCopy=\"2\" Id=\"2\"/>");
        modules += ModuleElement("Level Adj", levelA);
        modules += ModuleElement("Level Adj", levelB, "<Plug Idx=\"1\" Default=\"10\"/>");
        modules += ModuleElement("Switch (Many->1)", outSwitch,
                                 "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>");
        lines += LineElement(base + kChainLength - 1, 2, modSwitch, 2);
        lines += LineElement(3, c, levelA, 0);
        lines += LineElement(modSwitch, 1, levelA, 1);
        lines += LineElement(levelA, 2, levelB, 0);
        lines += LineElement(levelB, 2, outSwitch, 2);
        lines += LineElement(3, c, outSwitch, 3);
        lines += LineElement(outSwitch, 1, 3, kChannels + c);
    }
    return PatchDocument(FirstContainer(kChannels, kChannels, false, false, modules, lines));
}

const std::string& patchText()
{
    static const std::string text = generatedPatch();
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

void BM_BuildPatch(benchmark::State& state)
{
    RegisterMasterTestTypes();
    const std::string& text = patchText();
    int64_t peak = 0;
    int64_t modules = 0;
    for (auto _ : state)
    {
        const int64_t before = heapInUse.load();
        heapPeak.store(before);
        {
            EngineDriver driver(text, settings());
            modules = countModules(*driver.Master().TopContainer());
            benchmark::DoNotOptimize(&driver);
        }
        peak = heapPeak.load() - before;
    }
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildPatch)->Unit(benchmark::kMillisecond);

struct Signals
{
    Signals()
        : inputs(kChannels, std::vector<float>(kHostBlock)),
          outputs(kChannels, std::vector<float>(kHostBlock))
    {
        for (int c = 0; c < kChannels; ++c)
        {
            for (int i = 0; i < kHostBlock; ++i)
                inputs[c][i] = 0.5f * std::sin(0.01f * static_cast<float>(i + 37 * c));
            inputPointers.push_back(inputs[c].data());
            outputPointers.push_back(outputs[c].data());
        }
    }
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

// The per-channel gain the chain produces, computed the way the modules do.
std::vector<float> chainGains(EngineDriver& driver)
{
    std::vector<float> gains;
    for (int c = 0; c < kChannels; ++c)
    {
        auto* modSwitch = dynamic_cast<ug_base*>(driver.Master().FindByHandle(1000 + 100 * c + 50));
        gains.push_back(modSwitch ? modSwitch->plugs[1]->SampleBlock()->samples[0] : 0.0f);
    }
    return gains;
}

// Level A (input x gain), level B (x 1.0) and the output switch's copy, per channel.
void handLoop(const Signals& signals, std::vector<std::vector<float>>& levelA,
              std::vector<std::vector<float>>& out, const std::vector<float>& gains)
{
    for (int c = 0; c < kChannels; ++c)
    {
        const float* in = signals.inputs[c].data();
        float* a = levelA[c].data();
        float* o = out[c].data();
        const float gain = gains[c];
        for (int i = 0; i < kHostBlock; ++i)
            a[i] = in[i] * gain;
        for (int i = 0; i < kHostBlock; ++i)
            o[i] = a[i];
    }
}

double handLoopNanoseconds(const Signals& signals, const std::vector<float>& gains)
{
    std::vector<std::vector<float>> levelA(kChannels, std::vector<float>(kHostBlock));
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kHostBlock));
    constexpr int kRounds = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
    {
        handLoop(signals, levelA, out, gains);
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / kRounds;
}

void BM_RunPatch(benchmark::State& state)
{
    RegisterMasterTestTypes();
    EngineDriver driver(patchText(), settings());
    Signals signals;
    // Until every static module has written its block and gone to sleep.
    for (int i = 0; i < 4; ++i)
        driver.ProcessBlock(kHostBlock, signals.inputPointers, signals.outputPointers);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        driver.ProcessBlock(kHostBlock, signals.inputPointers, signals.outputPointers);
        benchmark::ClobberMemory();
    }
    const double blockNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));

    const int64_t modules = countModules(*driver.Master().TopContainer());
    int64_t awake = 0;
    for (size_t i = 0; i < driver.Master().RunListSize(); ++i)
        awake += driver.Master().IsAwake(driver.Master().RunListEntry(i)) ? 1 : 0;
    const double handNs = handLoopNanoseconds(signals, chainGains(driver));
    const double budgetNs = 1e9 * kHostBlock / kSampleRate;

    state.counters["modules"] = static_cast<double>(modules);
    state.counters["awake"] = static_cast<double>(awake);
    state.counters["ns_per_module_sample"] = blockNs / static_cast<double>(modules * kHostBlock);
    state.counters["budget_share_pct"] = 100.0 * blockNs / budgetNs;
    state.counters["ratio_to_hand_loop"] = blockNs / handNs;
}
BENCHMARK(BM_RunPatch)->Unit(benchmark::kMicrosecond);

void BM_HandLoop(benchmark::State& state)
{
    Signals signals;
    const std::vector<float> gains(kChannels, 0.375f);
    std::vector<std::vector<float>> levelA(kChannels, std::vector<float>(kHostBlock));
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kHostBlock));
    for (auto _ : state)
    {
        handLoop(signals, levelA, out, gains);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMicrosecond);
} // namespace
