#pragma once
// The arithmetic of "Halvane 64X" as its modules do it, in their order and in single precision, on
// the modules' scale (1.0 for 10 V): the constants its modules derive from constant settings and
// the steps of a sample, shared by every plain computation of the effect (ReferenceEffect,
// ScalarEffect, VectorisedEffect), so that they all compute what the built plug-in does.
//
// Per LFO k, sample n:
//   phase      n x increment (uint32, 2^32 a cycle), the increment of "LFO k Rate" on the 1 V per kHz
//              scale: trunc(hz x 2^32 / rate + 0.5)
//   lfo        the oscillator's sine table (514 samples of 0.5 sin, 512 a cycle) read at the phase,
//              linearly interpolated between its samples
//   amount     lfo x weight - offset, (lfo + 0.5) x depth - 0.5 (-0.5 none, 0.5 full and beyond):
//              share = depth fraction x 10 x 1; up to 100 % (a fraction of 0.1 at most) the "X-Mix"
//              weight clamp(0.5 - (0.5 - share), 0, 1) and offset -(-0.5 x (1 - weight)), above it
//              weight share and offset 0.5 - share x 0.5
//   bent       the curve's 4096-entry table at amount + 0.5 (held at its end entries beyond 0 to 1),
//              linearly interpolated, x 0.5, then raised to 0..1: - (-0.5)
// Per channel c (LFO c mod 8, bank c / 16, both channels of a pair alike):
//   level      lowpass(plain x plainWeight + bent x bentWeight)   plain: the "Linear" curve's bent;
//              0..1, 1 passing the input unchanged
//   output     (input x level) x channel level
// where the lowpass is the 500 Hz de-click one-pole y = (y - x) a + x, a = exp(-2 pi f / rate) with
// f = min(500, 0.495 rate) (the filter's highest cutoff, below half the rate),
// started settled on its first input. The share is the bank's share of plain modulation as the
// "X-Mix" gives it (0.1, 1 V, for all plain; 0 at the default curve amount of 100 %); per bank the
// pairs' "X-Mix" takes mix = 0.5 - share x 10 x 1, plainWeight = clamp(0.5 - mix, 0, 1) and
// bentWeight = 1 - plainWeight. The channel level's own de-click filter rests on the constant
// level from its start.
// [any thread; no allocation after construction]

#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_table.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/reference_settings.h"

#include <array>
#include <cstdint>
#include <vector>

namespace halvane
{

struct EffectArithmetic
{
    EffectArithmetic(double sampleRate, const ReferenceSettings& settings);

    static constexpr int kSineSize = 514;
    static constexpr int kSineFractionBits = 23; // of the phase, below the sine table's index

    std::array<float, kSineSize> sine{};
    std::vector<std::array<float, kShapeTableSize>> curveTables; // per curve of kCurves
    std::array<uint32_t, kLfos> increments{};
    std::array<float, kLfos> sineWeights{};     // of the sine in the centred amount
    std::array<float, kLfos> centringOffsets{}; // what the weighted sine loses to be centred on 0 V
    std::array<float, kChannels> levels{};
    std::array<size_t, kBanks> bankCurves{};
    std::array<float, kBanks> plainShares{};
    std::array<float, kBanks> plainWeights{}; // the pairs' "X-Mix" gain of "Input B", the plain modulation
    std::array<float, kBanks> bentWeights{};  // and of "Input A", the bent one
    float deClick = 0.0f;

    // The LFO's sine at `phase`.
    float Sine(uint32_t phase) const
    {
        const uint32_t i = phase >> kSineFractionBits;
        const float fraction = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
        return sine[i] + fraction * (sine[i + 1] - sine[i]);
    }

    // The centred modulation amount of LFO k's `sine`: raised to 0..10 V, scaled by the depth and
    // centred on 0 V. Depths above 100 % take it past +5 V, where the curves hold their end.
    float Amount(size_t k, float sine) const { return sine * sineWeights[k] - centringOffsets[k]; }

    // The curve `curve` of kCurves at a centred amount, raised to 0..1.
    float Bend(size_t curve, float amount) const
    {
        return Raise(lookupShapeTable(curveTables[curve].data(), amount + kBendOffset) * kBendGain);
    }
    // A curve's output raised to 0..1 ("Subtract" -5 V).
    static float Raise(float curveOutput) { return curveOutput - kRaise; }

    // The de-click one-pole's next output.
    float DeClick(float y, float x) const { return (y - x) * deClick + x; }

    // A channel pair's level before its de-click filter ("X-Mix").
    static float Level(float bent, float plain, float bentWeight, float plainWeight)
    {
        return plain * plainWeight + bent * bentWeight;
    }

    static constexpr float kRaise = -0.5f;     // the curves' -5 V
    static constexpr float kBendOffset = 0.5f; // the table's 0 to 1 from -5 to 5 V
    static constexpr float kBendGain = 0.5f;   // the table's 1 as 5 V
};

} // namespace halvane
