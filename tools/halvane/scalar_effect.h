#pragma once
// "Halvane 64X" as a plain scalar loop written for speed: the arithmetic of
// tools/halvane/effect_arithmetic.h, with the same results as ReferenceEffect, a run of samples at a
// time: the eight LFOs' amounts for the run, then one channel pair after the other through its
// curve, its de-click filter and its two channels' outputs. A bank at the full curve amount (a
// share of 0, whose blend is the bent modulation throughout) skips the plain curve and the blend.
// [one thread; no allocation after construction]

#include "tools/halvane/effect_arithmetic.h"
#include "tools/halvane/reference_settings.h"

#include <array>
#include <cstdint>

namespace halvane
{

class ScalarEffect
{
public:
    explicit ScalarEffect(double sampleRate, const ReferenceSettings& settings = {});

    // The next `frames` samples of every channel: in[c] and out[c] for c below kChannels.
    void Process(const float* const* in, float* const* out, int32_t frames);

private:
    static constexpr int32_t kRun = 256; // samples a step: the LFOs' amounts stay in the cache

    // Samples [start, start + count) of one channel pair from the LFO's amounts for them.
    void ProcessPair(int bank, int lfo, const float* amounts, const float* const* in, float* const* out,
                     int32_t start, int32_t count);

    EffectArithmetic arithmetic_;
    std::array<uint32_t, kLfos> phases_{};
    bool started_ = false; // the filters start settled on their first input
    // Per channel pair (bank x 8 + LFO): the output of its level's de-click filter.
    std::array<float, kBanks * kLfos> levelStates_{};
    std::array<std::array<float, kRun>, kLfos> amounts_{};
};

} // namespace halvane
