// The loops written for speed (ScalarEffect, VectorisedEffect) give exactly what ReferenceEffect
// gives, for the settings the benchmarks cover and one that clips, blends fully and sets every
// channel's level, in host blocks of odd lengths, so that a benchmark's baseline cannot drift from
// the effect's arithmetic unnoticed.

#include "tools/halvane/reference_effect.h"
#include "tools/halvane/reference_settings.h"
#include "tools/halvane/scalar_effect.h"
#include "tools/halvane/vectorised_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace halvane;

constexpr double kRate = 48000.0;
constexpr int32_t kFrames = 6000;

using Channels = std::vector<std::vector<float>>;

// A different sine on every channel.
Channels inputSignal()
{
    Channels in(kChannels, std::vector<float>(kFrames));
    for (size_t c = 0; c < kChannels; ++c)
    {
        for (int32_t n = 0; n < kFrames; ++n)
            in[c][static_cast<size_t>(n)] = 0.5f * std::sin(0.01f * static_cast<float>((c + 1) * n));
    }
    return in;
}

// `effect`'s output for `in`, processed in host blocks of the given lengths in turn.
template <class Effect>
Channels render(Effect& effect, const Channels& in, const std::vector<int32_t>& blocks)
{
    Channels out(kChannels, std::vector<float>(kFrames, -1.0f));
    size_t turn = 0;
    for (int32_t start = 0; start < kFrames; turn = (turn + 1) % blocks.size())
    {
        const int32_t count = std::min(blocks[turn], kFrames - start);
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (size_t c = 0; c < kChannels; ++c)
        {
            inputs.push_back(in[c].data() + start);
            outputs.push_back(out[c].data() + start);
        }
        effect.Process(inputs.data(), outputs.data(), count);
        start += count;
    }
    return out;
}

// Levels, rates and depths of their own (a depth over 100 % clips), one bank all plain and two
// blending different curves.
ReferenceSettings variedSettings()
{
    ReferenceSettings settings;
    for (size_t c = 0; c < kChannels; ++c)
        settings.levels[c] = 0.15 * static_cast<double>(c % 67);
    settings.ratesHz[1] = kMaximumRateHz;
    settings.ratesHz[6] = kMinimumRateHz;
    settings.depthsPercent[2] = kMaximumDepthPercent;
    settings.depthsPercent[5] = 0.0;
    settings.bankCurves = {5, 3, 0, 7};
    settings.curveAmountsPercent = {0.0, 30.0, 100.0, 75.0};
    return settings;
}

struct LoopCase
{
    const char* name;
    ReferenceSettings settings;
    std::vector<int32_t> blocks;
};

std::vector<LoopCase> loopCases()
{
    return {
        {"defaults in blocks of 512", settingsOf(Setting::kDefaults), {512}},
        {"defaults in odd blocks", settingsOf(Setting::kDefaults), {1, 3, 173, 64, 511}},
        {"every bank blending in blocks of 512", settingsOf(Setting::kEveryBankBlends), {512}},
        {"every bank blending in odd blocks", settingsOf(Setting::kEveryBankBlends), {7, 1000, 2, 65}},
        {"varied settings in odd blocks", variedSettings(), {5, 129, 1, 300}},
    };
}

// The first sample where two renders differ, described, or empty.
std::string firstDifference(const Channels& expected, const Channels& actual)
{
    for (size_t c = 0; c < kChannels; ++c)
    {
        for (size_t n = 0; n < static_cast<size_t>(kFrames); ++n)
        {
            if (expected[c][n] != actual[c][n])
            {
                std::ostringstream text;
                text << "channel " << c + 1 << ", sample " << n << ": " << std::setprecision(9)
                     << actual[c][n] << " where the reference gives " << expected[c][n];
                return text.str();
            }
        }
    }
    return {};
}

TEST(EffectLoops, GiveExactlyWhatTheReferenceGives)
{
    const Channels in = inputSignal();
    for (const LoopCase& c : loopCases())
    {
        ReferenceEffect reference(kRate, c.settings);
        const Channels expected = render(reference, in, {kFrames});
        ScalarEffect scalar(kRate, c.settings);
        EXPECT_EQ(firstDifference(expected, render(scalar, in, c.blocks)), "") << c.name << ", scalar";
        VectorisedEffect vectorised(kRate, c.settings);
        EXPECT_EQ(firstDifference(expected, render(vectorised, in, c.blocks)), "")
            << c.name << ", vectorised";
    }
}

} // namespace
