// Per-sample cost of the busiest modules of the shipped patch's signal road, with streaming inputs,
// against a plain loop doing the same work on the same buffers. Prints module / plain ratios.

#include "benchmark_support/ratio_reporter.h"
#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/events/samp_block.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

float noise(int64_t t)
{
    return 0.5f * std::sin(0.37f * static_cast<float>(t)) * std::cos(0.011f * static_cast<float>(t));
}

// A module of `id` in a bench, its inputs streaming (the named ones; "Switch (Many->1)" gets four
// streaming inputs and chooses the third), run until its streaming routine is chosen.
struct Setup
{
    explicit Setup(const char16_t* id)
    {
        const bool isSwitch = std::u16string_view(id) == u"Switch (Many->1)";
        module = bench.AddModule(registeredType(id), isSwitch ? R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/>)"
                                                                R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/>)"
                                                              : "");
        if (isSwitch)
        {
            bench.SetValue(bench.Input(module, u"Choice"), 0, int32_t{2});
            for (size_t i = 2; i < module->plugs.size(); ++i)
                bench.SetStream(bench.Input(module->plugs[i]), 0, noise);
        }
        else
        {
            bench.SetStream(bench.Input(module, u"Input 1"), 0, noise);
            bench.SetStream(bench.Input(module, u"Input 2"), 0, [](int64_t t) { return noise(t + 17); });
        }
        bench.Run(4 * kBlock);
    }

    float* Samples(size_t plug) const { return module->plugs[plug]->SampleBlock()->samples; }

    ModuleTestBench bench;
    ug_base* module;
};

// The module's own process routine over one internal block.
void runModule(benchmark::State& state, const char16_t* id)
{
    Setup setup(id);
    ug_base* module = setup.module;
    for (auto _ : state)
    {
        (module->*(module->processRoutine))(0, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The same arithmetic as a plain loop on the module's own buffers. `makeLoop` takes the buffer
// pointers once, before timing, and answers the loop: a plain loop keeps its pointers in registers.
template <typename MakeLoop> void runPlain(benchmark::State& state, const char16_t* id, MakeLoop makeLoop)
{
    Setup setup(id);
    auto loop = makeLoop(setup);
    for (auto _ : state)
    {
        loop();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void levelAdjModule(benchmark::State& state)
{
    runModule(state, u"Level Adj");
}

void levelAdjPlain(benchmark::State& state)
{
    runPlain(state, u"Level Adj",
             [](Setup& s)
             {
                 return [a = s.Samples(0), b = s.Samples(1), out = s.Samples(2)]
                 {
                     for (int32_t i = 0; i < kBlock; ++i)
                         out[i] = a[i] * b[i];
                 };
             });
}

void multiplyModule(benchmark::State& state)
{
    runModule(state, u"Multiply");
}

void multiplyPlain(benchmark::State& state)
{
    runPlain(state, u"Multiply",
             [](Setup& s)
             {
                 return [a = s.Samples(0), b = s.Samples(1), out = s.Samples(2)]
                 {
                     for (int32_t i = 0; i < kBlock; ++i)
                         out[i] = a[i] * 10.0f * b[i];
                 };
             });
}

void switchModule(benchmark::State& state)
{
    runModule(state, u"Switch (Many->1)");
}

void switchPlain(benchmark::State& state)
{
    runPlain(state, u"Switch (Many->1)",
             [](Setup& s)
             {
                 return [in = s.Samples(4), out = s.Samples(1)]
                 {
                     for (int32_t i = 0; i < kBlock; ++i)
                         out[i] = in[i];
                 };
             });
}

BENCHMARK(levelAdjModule)->Name("Level Adj/module");
BENCHMARK(levelAdjPlain)->Name("Level Adj/plain");
BENCHMARK(multiplyModule)->Name("Multiply/module");
BENCHMARK(multiplyPlain)->Name("Multiply/plain");
BENCHMARK(switchModule)->Name("Switch (Many->1)/module");
BENCHMARK(switchPlain)->Name("Switch (Many->1)/plain");

} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"module", "plain"}});
}
