// Per-sample cost of the gain, mixing, sample-and-hold and clipping modules of the shipped patch's
// signal and modulation roads, with streaming inputs, against a plain loop doing the same arithmetic (the
// same table lookups) on the same buffers. Prints module / plain ratios.

#include "benchmark_support/ratio_reporter.h"
#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/mixing/gain_curves.h"

#include "engine/events/samp_block.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

float noise(int64_t t)
{
    return 0.5f * std::sin(0.37f * static_cast<float>(t)) * std::cos(0.011f * static_cast<float>(t));
}

float control(int64_t t)
{
    return 0.5f + 0.45f * std::sin(0.003f * static_cast<float>(t));
}

struct Feed
{
    const char16_t* pin;
    float (*signal)(int64_t);
};

// A module of `id` in a bench with the given inputs streaming and enum inputs set, run until its
// streaming routine is chosen.
struct Setup
{
    Setup(const char16_t* id, std::initializer_list<Feed> streams,
          std::initializer_list<std::pair<const char16_t*, int32_t>> choices = {})
        : module(bench.AddModule(registeredType(id)))
    {
        for (const Feed& feed : streams)
            bench.SetStream(bench.Input(module, feed.pin), 0, feed.signal);
        for (const auto& [pin, value] : choices)
            bench.SetValue(bench.Input(module, pin), 0, value);
        bench.Run(4 * kBlock);
        // Taken once, so the plain loops read their pointers as plain code does, not through the
        // engine's out-of-line calls.
        for (UPlug* plug : module->plugs)
            samples.push_back(plug->SampleBlock() ? plug->SampleBlock()->samples : nullptr);
    }

    float* Samples(size_t plug) const { return samples[plug]; }

    ModuleTestBench bench;
    ug_base* module;
    std::vector<float*> samples;
};

template <typename Make> void runModule(benchmark::State& state, Make make)
{
    Setup setup = make();
    ug_base* module = setup.module;
    for (auto _ : state)
    {
        (module->*(module->processRoutine))(0, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

template <typename Make, typename Loop> void runPlain(benchmark::State& state, Make make, Loop loop)
{
    Setup setup = make();
    for (auto _ : state)
    {
        loop(setup);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// "VCA", Exponential curve, "Signal" and "Volume" streaming: a table lookup per sample.
Setup vcaStreaming()
{
    return Setup(u"VCA", {{u"Signal", noise}, {u"Volume", control}});
}

void vcaStreamingModule(benchmark::State& state)
{
    runModule(state, vcaStreaming);
}

void vcaStreamingPlain(benchmark::State& state)
{
    runPlain(state, vcaStreaming,
             [](Setup& s)
             {
                 static const float* curve = gain_curves::attachTruncExpCurve(*s.module);
                 const float* in = s.Samples(0);
                 const float* volume = s.Samples(1);
                 float* out = s.Samples(2);
                 for (int32_t i = 0; i < kBlock; ++i)
                     out[i] = in[i] * gain_curves::volumeAt(curve, volume[i]);
             });
}

// "VCA" with a static volume: one multiplication per sample.
Setup vcaStaticVolume()
{
    return Setup(u"VCA", {{u"Signal", noise}});
}

void vcaStaticVolumeModule(benchmark::State& state)
{
    runModule(state, vcaStaticVolume);
}

void vcaStaticVolumePlain(benchmark::State& state)
{
    runPlain(state, vcaStaticVolume,
             [](Setup& s)
             {
                 const float gain = 0.6f;
                 const float* in = s.Samples(0);
                 float* out = s.Samples(2);
                 for (int32_t i = 0; i < kBlock; ++i)
                     out[i] = in[i] * gain;
             });
}

// "X-Mix", Equal Power, both inputs and "Mix" streaming: two law lookups per sample.
Setup crossFadeStreaming()
{
    return Setup(u"X-Mix", {{u"Input A", noise}, {u"Input B", control}, {u"Mix", noise}});
}

void crossFadeStreamingModule(benchmark::State& state)
{
    runModule(state, crossFadeStreaming);
}

void crossFadeStreamingPlain(benchmark::State& state)
{
    runPlain(state, crossFadeStreaming,
             [](Setup& s)
             {
                 static const float* law = gain_curves::attachSinEqualPowerLaw(*s.module);
                 const float* a = s.Samples(0);
                 const float* b = s.Samples(1);
                 const float* mix = s.Samples(2);
                 float* out = s.Samples(3);
                 for (int32_t i = 0; i < kBlock; ++i)
                     out[i] = gain_curves::lawAt(law, 0.5f - mix[i]) * b[i] +
                              gain_curves::lawAt(law, 0.5f + mix[i]) * a[i];
             });
}

// "X-Mix" with a static "Mix": two multiplications and an addition per sample.
Setup crossFadeStaticMix()
{
    return Setup(u"X-Mix", {{u"Input A", noise}, {u"Input B", control}});
}

void crossFadeStaticMixModule(benchmark::State& state)
{
    runModule(state, crossFadeStaticMix);
}

void crossFadeStaticMixPlain(benchmark::State& state)
{
    runPlain(state, crossFadeStaticMix,
             [](Setup& s)
             {
                 const float left = 0.7f;
                 const float right = 0.7f;
                 const float* a = s.Samples(0);
                 const float* b = s.Samples(1);
                 float* out = s.Samples(3);
                 for (int32_t i = 0; i < kBlock; ++i)
                     out[i] = b[i] * left + a[i] * right;
             });
}

// "Sample and Hold", "Audio" and "Hold" streaming: a gate test per sample.
Setup sampleHold()
{
    return Setup(u"Sample and Hold", {{u"Audio", noise}, {u"Hold", noise}});
}

void sampleHoldModule(benchmark::State& state)
{
    runModule(state, sampleHold);
}

void sampleHoldPlain(benchmark::State& state)
{
    runPlain(state, sampleHold,
             [gate = true, held = 0.0f](Setup& s) mutable
             {
                 const float* audio = s.Samples(0);
                 const float* hold = s.Samples(1);
                 float* out = s.Samples(2);
                 for (int32_t i = 0; i < kBlock; ++i)
                 {
                     const bool g = hold[i] > 0.0f;
                     if (g && !gate)
                         held = audio[i];
                     gate = g;
                     out[i] = held;
                 }
             });
}

// "Clipper", "Signal In" streaming within the default limits (5 V and -2 V, static), as the shipped
// patch limits each modulation amount: a maximum and a minimum per sample. The plain loop's output is
// checked against the module's before it is timed.
Setup clipper()
{
    return Setup(u"Clipper", {{u"Signal In", noise}});
}

void clipperModule(benchmark::State& state)
{
    runModule(state, clipper);
}

void clipperPlain(benchmark::State& state)
{
    const auto loop = [](Setup& s)
    {
        const float high = s.Samples(1)[0];
        const float low = s.Samples(2)[0];
        const float* x = s.Samples(0);
        float* out = s.Samples(3);
        for (int32_t i = 0; i < kBlock; ++i)
            out[i] = std::min(high, std::max(low, x[i]));
    };
    {
        Setup s = clipper();
        (s.module->*(s.module->processRoutine))(0, kBlock);
        const std::vector<float> expected(s.Samples(3), s.Samples(3) + kBlock);
        loop(s);
        if (!std::equal(expected.begin(), expected.end(), s.Samples(3)))
        {
            state.SkipWithError("the plain loop's output differs from the module's");
            return;
        }
    }
    runPlain(state, clipper, loop);
}

BENCHMARK(vcaStreamingModule)->Name("VCA (volume streaming)/module");
BENCHMARK(vcaStreamingPlain)->Name("VCA (volume streaming)/plain");
BENCHMARK(vcaStaticVolumeModule)->Name("VCA (static volume)/module");
BENCHMARK(vcaStaticVolumePlain)->Name("VCA (static volume)/plain");
BENCHMARK(crossFadeStreamingModule)->Name("X-Mix (mix streaming)/module");
BENCHMARK(crossFadeStreamingPlain)->Name("X-Mix (mix streaming)/plain");
BENCHMARK(crossFadeStaticMixModule)->Name("X-Mix (static mix)/module");
BENCHMARK(crossFadeStaticMixPlain)->Name("X-Mix (static mix)/plain");
BENCHMARK(sampleHoldModule)->Name("Sample and Hold/module");
BENCHMARK(sampleHoldPlain)->Name("Sample and Hold/plain");
BENCHMARK(clipperModule)->Name("Clipper (static limits)/module");
BENCHMARK(clipperPlain)->Name("Clipper (static limits)/plain");

} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"module", "plain"}});
}
