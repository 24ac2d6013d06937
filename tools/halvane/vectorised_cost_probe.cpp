// ts_vectorised_cost_probe BLOCK BLOCKS: what a host block costs `VectorisedEffect` in instructions,
// counted by callgrind, beside ts_block_cost_probe's count for the built plug-in. Runs the effect at
// the defaults on the same 64 input channels that probe feeds the plug-in, in blocks of BLOCK samples
// at 48 kHz; only the blocks after the first two are counted. Prints the last block's sum of
// magnitudes, to set beside the plug-in's:
//
//   valgrind --tool=callgrind --collect-atstart=no ts_vectorised_cost_probe 512 22
//
// (instructions a block: the total over BLOCKS - 2). Without callgrind's header it only runs.
#include "tools/halvane/vectorised_effect.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT ((void)0)
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int32_t frames = argc == 3 ? std::atoi(argv[1]) : 0;
    const int blocks = argc == 3 ? std::atoi(argv[2]) : 0;
    if (frames <= 0 || frames > 65536 || blocks < 1)
    {
        std::fprintf(stderr, "usage: ts_vectorised_cost_probe BLOCK BLOCKS\n");
        return 2;
    }
    constexpr int kChannels = halvane::kChannels;
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(frames));
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(frames));
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    for (int c = 0; c < kChannels; ++c)
    {
        for (int32_t i = 0; i < frames; ++i)
            in[c][i] = 0.5f * std::sin(0.01f * static_cast<float>((c + 1) * i));
        inputs.push_back(in[c].data());
        outputs.push_back(out[c].data());
    }
    halvane::VectorisedEffect effect(48000.0);
    for (int b = 0; b < blocks; ++b)
    {
        if (b >= 2)
            CALLGRIND_TOGGLE_COLLECT;
        effect.Process(inputs.data(), outputs.data(), frames);
        if (b >= 2)
            CALLGRIND_TOGGLE_COLLECT;
    }
    double sum = 0;
    for (const auto& channel : out)
        for (float s : channel)
            sum += std::fabs(s);
    std::printf("out sum %.9g\n", sum);
    return 0;
}
