// Per-sample cost of KV_ShapeOsc at a pitch whose read position sweeps about 1000 table entries per
// sample (box averages from the running sums) against a pitch below one entry per sample (linear
// interpolation); prints the ratio after the runs, which stays near 1 when the box average costs the
// same for any span.

#include "benchmark_support/ratio_reporter.h"
#include "packs/shapers/factory/pack_factory.h"
#include "sdk/testing/sdk_test_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
constexpr int32_t kBlock = 512;
constexpr float kRate = 48000.0f;

void runOscillator(benchmark::State& state, float hertz)
{
    void* factory = nullptr;
    MP_GetFactory(&factory);
    SdkTestHost host(static_cast<vexa::IMpUnknown*>(factory), u"KV_ShapeOsc",
                     {{0, vexa::MP_IN, vexa::MP_DT_ENUM},
                      {1, vexa::MP_IN, vexa::MP_DT_TEXT},
                      {2, vexa::MP_IN, vexa::MP_DT_ENUM},
                      {3, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {4, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {5, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {6, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {7, vexa::MP_IN, vexa::MP_DT_ENUM},
                      {8, vexa::MP_OUT, vexa::MP_DT_AUDIO}},
                     kBlock, kRate);
    host.sendInt(0, 1);
    host.sendText(1, u"(-5,-5)(-2,3)(1,-4)(5,5)");
    host.sendInt(2, 0);
    host.sendInt(7, 1);
    for (int32_t pin = 3; pin <= 6; ++pin)
        host.sendStreaming(pin, true);
    host.fillInput(3, hertz / 10.0f);
    // A slowly moving phase offset, so that the read position's span varies from sample to sample.
    for (int32_t n = 0; n < kBlock; ++n)
        host.input(5)[n] = static_cast<float>(n % 64) / 6400.0f;
    host.runBlock();

    vexa::IMpPlugin2* module = host.module();
    for (auto _ : state)
    {
        module->processBlock(kBlock, nullptr);
        benchmark::DoNotOptimize(host.output(8)[kBlock - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_HighPitch(benchmark::State& state)
{
    runOscillator(state, 1000.0f * kRate / 4096.0f);
}

void BM_LowPitch(benchmark::State& state)
{
    runOscillator(state, 5.0f);
}

BENCHMARK(BM_HighPitch)->Name("KV_ShapeOsc/box average");
BENCHMARK(BM_LowPitch)->Name("KV_ShapeOsc/linear");

} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"box average", "linear"}});
}
