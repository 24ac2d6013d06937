#pragma once
// "Halvane 64X" computed sample by sample with the arithmetic its modules do, in their order and in
// single precision, on the modules' scale (1.0 for 10 V): what the built plug-in's output is,
// written so that each step of the patch can be read off one line. Tests hold renders of the plug-in
// against it; a faster baseline is checked against it before it is timed.
//
// Per LFO k, sample n:
//   phase      n x increment (uint32, 2^32 a cycle), the increment of "LFO k Rate" on the 1 V per kHz
//              scale: trunc(hz x 2^32 / rate + 0.5)
//   lfo        the oscillator's sine table (514 samples of 0.5 sin, 512 a cycle) read at the phase,
//              linearly interpolated between its samples
//   amount     clip((lfo + 0.5) x 10 x depth fraction, 0, 1) - 0.5      (-0.5 none, 0.5 full)
//   bent       the curve's 4096-entry table at amount + 0.5, linearly interpolated, x 0.5
// Per channel c (LFO c mod 8, bank c / 16, both channels of a pair alike):
//   term       (bent x 10 x share) - (plain x 10 x share)    plain: the "Linear" curve's bent
//   level      lowpass(bent - (term - 0.5))                    0..1, 1 passing the input unchanged
//   output     (input x level) x channel level
// where the lowpass is the 500 Hz de-click one-pole y = (y - x) a + x, a = exp(-2 pi 500 / rate),
// started settled on its first input. The share is the bank's share of plain modulation, 0 at the
// default curve amount of 100 %. The channel level's own de-click filter rests on the constant level
// from its start.
// [one thread; no allocation after construction]

#include "packs/shapers/shapes/shape_string.h"
#include "tools/halvane/halvane_design.h"

#include <array>
#include <cstdint>
#include <vector>

namespace halvane
{

// kCount copies of `value`.
template <size_t kCount> constexpr std::array<double, kCount> filledArray(double value)
{
    std::array<double, kCount> values{};
    values.fill(value);
    return values;
}

// Constant settings, in the parameters' own units.
struct ReferenceSettings
{
    std::array<double, kLfos> ratesHz = kDefaultRatesHz;
    std::array<double, kLfos> depthsPercent = filledArray<kLfos>(kDefaultDepthPercent);
    std::array<double, kChannels> levels = filledArray<kChannels>(10.0); // 0 to 10, 10 unity
    std::array<size_t, kBanks> bankCurves{};                             // indexes of kCurves
    std::array<float, kBanks> plainShares{};                             // 0 (none) to 1 (all plain)
};

class ReferenceEffect
{
public:
    explicit ReferenceEffect(double sampleRate, const ReferenceSettings& settings = {});

    // The next `frames` samples of every channel: in[c] and out[c] for c below kChannels.
    void Process(const float* const* in, float* const* out, int32_t frames);

private:
    struct Lfo
    {
        uint32_t phase = 0;
        uint32_t increment = 0;
        float depthFraction = 0.0f;
    };
    // A de-click filter; it starts settled on its first input.
    struct OnePole
    {
        float Next(float x, float a);
        float y = 0.0f;
        bool started = false;
    };

    // The LFO's centred modulation amount at its phase; the phase moves on by a sample.
    float LfoSample(Lfo& lfo) const;
    // The curve `curve` of kCurves at a centred amount.
    float Bend(size_t curve, float amount) const;

    std::array<float, 514> sine_{};
    std::vector<std::array<float, kShapeTableSize>> curveTables_; // per curve of kCurves
    std::array<Lfo, kLfos> lfos_{};
    std::array<float, kChannels> levels_{};
    std::array<size_t, kBanks> bankCurves_{};
    std::array<float, kBanks> plainShares_{};
    float deClick_ = 0.0f;
    // Per channel pair (bank x 8 + LFO): the level's filter.
    std::array<OnePole, kBanks * kLfos> levelFilters_{};
};

} // namespace halvane
