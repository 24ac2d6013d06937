// Per-sample cost of KV_Waveshaper (both channels, a block at a time) against a plain loop doing the
// module's arithmetic on the same samples (offset into the table's 0-to-1 scale, the module's own
// clamped, interpolating table lookup a block at a time, output scaling); prints the ratio after the
// runs.

#include "benchmark_support/ratio_reporter.h"
#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_table.h"
#include "sdk/testing/sdk_test_host.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int32_t kBlock = 512;

// Two channels of input inside +-5 V.
std::vector<float> testSignal(int32_t phase)
{
    std::vector<float> samples(kBlock);
    for (int32_t n = 0; n < kBlock; ++n)
        samples[n] = static_cast<float>((n * 37 + phase) % 1000) / 1000.0f - 0.5f;
    return samples;
}

void BM_Waveshaper(benchmark::State& state)
{
    void* factory = nullptr;
    MP_GetFactory(&factory);
    SdkTestHost host(static_cast<vexa::IMpUnknown*>(factory), u"KV_Waveshaper",
                     {{0, vexa::MP_IN, vexa::MP_DT_TEXT},
                      {1, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {2, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {3, vexa::MP_IN, vexa::MP_DT_ENUM},
                      {4, vexa::MP_OUT, vexa::MP_DT_AUDIO},
                      {5, vexa::MP_OUT, vexa::MP_DT_AUDIO}},
                     kBlock);
    host.sendText(0, u"(-5,-5)(-2,3)(1,-4)(5,5)");
    host.sendInt(3, 1);
    host.sendStreaming(1, true);
    host.sendStreaming(2, true);
    const auto in1 = testSignal(0);
    const auto in2 = testSignal(500);
    std::copy(in1.begin(), in1.end(), host.input(1));
    std::copy(in2.begin(), in2.end(), host.input(2));
    host.runBlock();

    vexa::IMpPlugin2* module = host.module();
    for (auto _ : state)
    {
        module->processBlock(kBlock, nullptr);
        benchmark::DoNotOptimize(host.output(4)[kBlock - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Plain(benchmark::State& state)
{
    std::vector<float> table(kShapeTableSize);
    for (int32_t k = 0; k < kShapeTableSize; ++k)
        table[k] = static_cast<float>(k) / 4095.0f * 2.0f - 1.0f;
    const auto in1 = testSignal(0);
    const auto in2 = testSignal(500);
    std::vector<float> out1(kBlock), out2(kBlock);
    for (auto _ : state)
    {
        lookupShapeTableBlock(table.data(), in1.data(), 0.5f, 0.5f, out1.data(), kBlock);
        lookupShapeTableBlock(table.data(), in2.data(), 0.5f, 0.5f, out2.data(), kBlock);
        benchmark::DoNotOptimize(out1.data());
        benchmark::DoNotOptimize(out2.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_Waveshaper)->Name("KV_Waveshaper/module");
BENCHMARK(BM_Plain)->Name("KV_Waveshaper/plain");

} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"module", "plain"}});
}
