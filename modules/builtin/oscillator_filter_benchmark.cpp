// Per-sample cost of the "Oscillator" (a saw at a static pitch), the "SV Filter" (streaming
// signal, static controls, all four outputs in use) and the "1 Pole LP" (streaming signal, fixed
// cutoff), each against a plain loop doing the same arithmetic on the same tables and buffers. Part
// of the built-in benchmark program, which prints module / plain ratios.

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/oscillators/oscillator.h"
#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/core/lookup_table.h"
#include "engine/core/shared_tables.h"
#include "engine/events/samp_block.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

float* samplesOf(ug_base* module, std::u16string_view pin)
{
    return module->FindPlugByName(pin)->SampleBlock()->samples;
}

// The module's own process routine, `count` samples a call.
template <typename Setup> void runModule(benchmark::State& state, int32_t count = kBlock)
{
    Setup setup;
    ug_base* module = setup.module;
    for (auto _ : state)
    {
        (module->*(module->processRoutine))(0, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A saw at 5 V, run past its start-up crossfade.
struct OscillatorSetup
{
    OscillatorSetup()
    {
        module = bench.AddModule(registeredType(u"Oscillator"));
        bench.Probe(module, u"Audio Out");
        bench.Run(4 * kBlock);
        increment = static_cast<ug_oscillator2*>(module)->IncrementFor(0.5f);
        // The table the module reads: the richest whose limit covers the increment.
        for (int32_t index = 0;; ++index)
        {
            const std::string name = "TsOsc2Wave2H" + std::to_string(index) + "G1";
            LookupTable* t = attachSharedTable(nullptr, std::u16string(name.begin(), name.end()), 48000,
                                               osc_tables::kWaveTableEntries, false, false);
            if (osc_tables::upperLimit(t->FloatData()) >= increment)
            {
                table = osc_tables::cycle(t->FloatData());
                break;
            }
        }
    }

    ModuleTestBench bench;
    ug_base* module;
    uint32_t increment = 0;
    const float* table = nullptr;
};

void oscillatorModule(benchmark::State& state)
{
    runModule<OscillatorSetup>(state);
}

void oscillatorPlain(benchmark::State& state)
{
    OscillatorSetup setup;
    float* out = samplesOf(setup.module, u"Audio Out");
    const float* table = setup.table;
    const uint32_t increment = setup.increment;
    uint32_t phase = 0;
    // The module's routine sees its sample count at run time; so does this loop.
    int32_t count = kBlock;
    benchmark::DoNotOptimize(count);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            out[i] = osc_tables::readCycle(table, phase);
            phase += increment;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The SV filter on a streaming signal with every output connected.
struct SvSetup
{
    SvSetup()
    {
        module = bench.AddModule(registeredType(u"SV Filter"));
        bench.SetStream(bench.Input(module, u"Signal"), 0,
                        [](int64_t t) { return 0.4f * std::sin(0.031f * static_cast<float>(t)); });
        for (const char16_t* pin : {u"Low Pass", u"Hi Pass", u"Band Pass", u"Band Reject"})
            bench.Probe(module, pin);
        bench.Run(4 * kBlock);
    }

    ModuleTestBench bench;
    ug_base* module;
};

void svModule(benchmark::State& state)
{
    runModule<SvSetup>(state);
}

void svPlain(benchmark::State& state)
{
    SvSetup setup;
    const float* x = samplesOf(setup.module, u"Signal");
    float* lowOut = samplesOf(setup.module, u"Low Pass");
    float* highOut = samplesOf(setup.module, u"Hi Pass");
    float* bandOut = samplesOf(setup.module, u"Band Pass");
    float* rejectOut = samplesOf(setup.module, u"Band Reject");
    // The coefficients of 5 V pitch and resonance at 48 kHz.
    const float f = 2.0f * 3.14159265f * 440.0f / 48000.0f;
    const float damping = 1.0f;
    float low = 0.0f;
    float band = 0.0f;
    int32_t count = kBlock;
    benchmark::DoNotOptimize(count);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            low += f * band;
            const float high = x[i] - damping * band - low;
            band += f * high;
            lowOut[i] = low;
            highOut[i] = high;
            bandOut[i] = band;
            rejectOut[i] = high + low;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The "1 Pole LP" as the shipped effect runs its de-click filters: a 500 Hz cutoff (0.5 V at 1 V per
// kHz), a modulation moving within 0 to 10 V, slices of 128 samples. The plain loop is the
// recursion sample by sample, as a single filter is usually written (each sample waits for the one
// before), so the ratio says what the module's vector form gains; its output is checked against the
// module's from the start before it is timed.
constexpr int32_t kOnePoleSlice = 128;
constexpr float kOnePoleHz = 500.0f;

float modulation(int64_t t)
{
    return 0.5f + 0.45f * std::sin(0.0021f * static_cast<float>(t)) +
           0.04f * std::sin(0.37f * static_cast<float>(t));
}

struct OnePoleSetup
{
    OnePoleSetup() : bench(48000.0f, kOnePoleSlice)
    {
        module = bench.AddModule(registeredType(u"1 Pole LP"));
        bench.SetStream(bench.Input(module, u"Signal"), 0, modulation);
        bench.SetVolts(bench.Input(module, u"Pitch"), 0, kOnePoleHz / 1000.0f);
        bench.SetValue(bench.Input(module, u"Freq Scale"), 0, int32_t{1});
        output = &bench.Probe(module, u"Output");
        bench.Run(4 * kOnePoleSlice);
        signal = samplesOf(module, u"Signal");
        out = samplesOf(module, u"Output");
    }

    ModuleTestBench bench;
    ug_base* module;
    const BenchCapture* output;
    const float* signal;
    float* out;
};

// y[n] = a (y[n-1] - x[n]) + x[n] over `count` samples from the state `y`; answers the new state.
float onePolePlain(const float* x, float* out, int32_t count, float a, float y)
{
    for (int32_t i = 0; i < count; ++i)
    {
        y = (y - x[i]) * a + x[i];
        out[i] = y;
    }
    return y;
}

void onePoleModule(benchmark::State& state)
{
    runModule<OnePoleSetup>(state, kOnePoleSlice);
}

void onePolePlain(benchmark::State& state)
{
    OnePoleSetup setup;
    const float a = std::exp(-2.0f * std::numbers::pi_v<float> * kOnePoleHz / 48000.0f);
    // The module starts settled on its first input.
    const std::vector<float>& expected = setup.output->samples;
    std::vector<float> xs(expected.size());
    std::vector<float> ys(expected.size());
    for (size_t t = 0; t < xs.size(); ++t)
        xs[t] = modulation(static_cast<int64_t>(t));
    float y = onePolePlain(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), a, xs[0]);
    for (size_t t = 0; t < ys.size(); ++t)
    {
        if (std::fabs(ys[t] - expected[t]) > 1e-5f)
        {
            state.SkipWithError("the plain loop's output differs from the module's");
            return;
        }
    }
    const float* x = setup.signal;
    float* out = setup.out;
    int32_t count = kOnePoleSlice;
    benchmark::DoNotOptimize(count);
    for (auto _ : state)
    {
        y = onePolePlain(x, out, count, a, y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kOnePoleSlice);
}

BENCHMARK(oscillatorModule)->Name("Oscillator/module");
BENCHMARK(oscillatorPlain)->Name("Oscillator/plain");
BENCHMARK(svModule)->Name("SV Filter/module");
BENCHMARK(svPlain)->Name("SV Filter/plain");
BENCHMARK(onePoleModule)->Name("1 Pole LP/module");
BENCHMARK(onePolePlain)->Name("1 Pole LP/plain");
} // namespace
