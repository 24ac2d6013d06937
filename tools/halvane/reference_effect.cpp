/*
 * Computes the effect one sample at a time. For each sample it first evaluates every LFO's amount
 * and advances the LFO's phase. Then, for each bank and LFO, it bends that amount through the
 * bank's curve and through the plain curve, blends the two into a level, smooths the level with
 * the pair's own de-click filter and scales the pair's two channels by it. Phases and filter
 * states carry over between Process calls.
 */
#include "tools/halvane/reference_effect.h"

namespace halvane
{

ReferenceEffect::ReferenceEffect(double sampleRate, const ReferenceSettings& settings)
    : arithmetic_(sampleRate, settings)
{
}

float ReferenceEffect::OnePole::Next(float x, const EffectArithmetic& arithmetic)
{
    // Seeding y with the first input makes the first output start from that input instead of
    // ramping up from 0.
    if (!started)
    {
        y = x;
        started = true;
    }
    y = arithmetic.DeClick(y, x);
    return y;
}

void ReferenceEffect::Process(const float* const* in, float* const* out, int32_t frames)
{
    const EffectArithmetic& a = arithmetic_;
    for (int32_t n = 0; n < frames; ++n)
    {
        std::array<float, kLfos> amounts{};
        for (size_t k = 0; k < kLfos; ++k)
        {
            amounts[k] = a.Amount(k, a.Sine(phases_[k]));
            phases_[k] += a.increments[k];
        }
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const auto b = static_cast<size_t>(bank);
            for (int k = 0; k < kLfos; ++k)
            {
                const auto lfo = static_cast<size_t>(k);
                const float bent = a.Bend(a.bankCurves[b], amounts[lfo]);
                const float plain = a.Bend(kPlainCurve, amounts[lfo]);
                const size_t pair = b * kLfos + lfo;
                const float level = levelFilters_[pair].Next(
                    EffectArithmetic::Level(bent, plain, a.bentWeights[b], a.plainWeights[b]), a);
                for (const int c : {bank * kChannelsPerBank + k, bank * kChannelsPerBank + k + kLfos})
                {
                    const auto channel = static_cast<size_t>(c);
                    out[channel][n] = in[channel][n] * level * a.levels[channel];
                }
            }
        }
    }
}

} // namespace halvane
