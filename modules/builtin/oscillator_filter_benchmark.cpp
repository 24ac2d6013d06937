// Per-sample cost of the "Oscillator" (a saw at a static pitch) and the "SV Filter" (streaming
// signal, static controls, all four outputs in use), each against a plain loop doing the same
// arithmetic on the same tables and buffers. Part of the built-in benchmark program, which prints
// module / plain ratios.

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/oscillators/oscillator.h"
#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/core/lookup_table.h"
#include "engine/core/shared_tables.h"
#include "engine/events/samp_block.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

float* samplesOf(ug_base* module, std::u16string_view pin)
{
    return module->FindPlugByName(pin)->SampleBlock()->samples;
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
    OscillatorSetup setup;
    ug_base* module = setup.module;
    for (auto _ : state)
    {
        (module->*(module->processRoutine))(0, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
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
    SvSetup setup;
    ug_base* module = setup.module;
    for (auto _ : state)
    {
        (module->*(module->processRoutine))(0, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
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

BENCHMARK(oscillatorModule)->Name("Oscillator/module");
BENCHMARK(oscillatorPlain)->Name("Oscillator/plain");
BENCHMARK(svModule)->Name("SV Filter/module");
BENCHMARK(svPlain)->Name("SV Filter/plain");
} // namespace
