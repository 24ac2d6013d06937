// What an oversampled container costs per outer sample: one audio channel enters a container
// oversampled F times, passes straight through it (so only the oversampler, "in" and "out" work)
// and leaves, in host blocks of 512 samples at 48 kHz with the internal block of 96. Factors 2, 4
// and 8; filter settings 7 and 10 (elliptic, orders 7 and 10), 12 and 16 (windowed sinc, 8 x F and
// 128 x F taps). "Plain" is the same patch with the container not oversampled, the engine's own
// cost of carrying the channel.

#include "engine/master/testing/built_master.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kHostBlock = 512;

std::string passThroughDocument(int factor, int filter)
{
    const std::string container =
        "<Module Type=\"Container\" Id=\"10\" ExpandInline=\"0\" Oversample=\"" + std::to_string(factor) +
        "\" OversampleFilter=\"" + std::to_string(filter) +
        "\"><Plugs><Plug Direction=\"0\" Datatype=\"5\"/><Plug Direction=\"1\" Datatype=\"5\"/></Plugs>"
        "<Modules><Module Type=\"IO Mod\" Id=\"11\"><Plugs>"
        "<Plug Direction=\"1\" Datatype=\"5\" TiedTo=\"10\" TiedToPinIdx=\"3\"/>"
        "<Plug Direction=\"0\" Datatype=\"5\" TiedTo=\"10\" TiedToPinIdx=\"4\"/>"
        "</Plugs></Module></Modules><Lines>" +
        LineElement(11, 0, 11, 1) + "</Lines></Module>";
    return PatchDocument(
        FirstContainer(1, 1, false, false, container, LineElement(3, 0, 10, 3) + LineElement(10, 4, 3, 1)));
}

void Oversampled(benchmark::State& state)
{
    const auto factor = static_cast<int>(state.range(0));
    const auto filter = static_cast<int>(state.range(1));
    BuiltMaster built(passThroughDocument(factor, filter));
    std::vector<float> input(kHostBlock);
    for (int n = 0; n < kHostBlock; ++n)
        input[static_cast<size_t>(n)] = 0.5f * std::sin(0.05f * static_cast<float>(n));
    std::vector<float> output(kHostBlock);
    for (auto _ : state)
    {
        built.Process(kHostBlock, {input.data()}, {output.data()});
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/outer sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kHostBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(factor < 2 ? "plain" : "x" + std::to_string(factor) + " filter " + std::to_string(filter));
}
} // namespace

BENCHMARK(Oversampled)
    ->Args({0, 7})
    ->ArgsProduct({{2, 4, 8}, {7, 10, 12, 16}})
    ->Unit(benchmark::kMicrosecond);
