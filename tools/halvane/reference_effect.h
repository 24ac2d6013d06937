#pragma once
// "Halvane 64X" computed sample by sample with the arithmetic its modules do
// (tools/halvane/effect_arithmetic.h), written so that each step of the patch can be read off one
// line: what the built plug-in's output is. Tests hold renders of the plug-in, and the faster
// computations of the same arithmetic, against it.
// [one thread; no allocation after construction]

#include "tools/halvane/effect_arithmetic.h"
#include "tools/halvane/reference_settings.h"

#include <array>
#include <cstdint>

namespace halvane
{

class ReferenceEffect
{
public:
    explicit ReferenceEffect(double sampleRate, const ReferenceSettings& settings = {});

    // The next `frames` samples of every channel: in[c] and out[c] for c below kChannels.
    void Process(const float* const* in, float* const* out, int32_t frames);

private:
    // A de-click filter; it starts settled on its first input.
    struct OnePole
    {
        float Next(float x, const EffectArithmetic& arithmetic);
        float y = 0.0f;
        bool started = false;
    };

    EffectArithmetic arithmetic_;
    std::array<uint32_t, kLfos> phases_{};
    // Per channel pair (bank x 8 + LFO): its level's de-click filter.
    std::array<OnePole, kBanks * kLfos> levelFilters_{};
};

} // namespace halvane
