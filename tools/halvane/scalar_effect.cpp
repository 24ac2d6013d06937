/*
 * Produces the reference's per-sample arithmetic, reordered into runs of at most kRun samples. For
 * each run, Process fills amounts_ with each LFO's amounts, carrying the phase across runs, then
 * calls ProcessPair for every bank and LFO; ProcessPair bends, blends, de-clicks and scales that
 * pair's two channels. levelStates_ carries each filter's output from run to run and call to call,
 * and started_ tells ProcessPair whether that state exists yet.
 */
#include "tools/halvane/scalar_effect.h"

#include <algorithm>

namespace halvane
{

ScalarEffect::ScalarEffect(double sampleRate, const ReferenceSettings& settings)
    : arithmetic_(sampleRate, settings)
{
}

void ScalarEffect::Process(const float* const* in, float* const* out, int32_t frames)
{
    const EffectArithmetic& a = arithmetic_;
    for (int32_t start = 0; start < frames; start += kRun)
    {
        // The last run takes whatever is left: 600 frames run as 256, 256 and 88.
        const int32_t count = std::min(kRun, frames - start);
        for (size_t k = 0; k < kLfos; ++k)
        {
            uint32_t phase = phases_[k];
            const uint32_t increment = a.increments[k];
            float* amounts = amounts_[k].data();
            for (int32_t n = 0; n < count; ++n)
            {
                amounts[n] = a.Amount(k, a.Sine(phase));
                phase += increment;
            }
            phases_[k] = phase;
        }
        for (int bank = 0; bank < kBanks; ++bank)
        {
            for (int k = 0; k < kLfos; ++k)
                ProcessPair(bank, k, amounts_[static_cast<size_t>(k)].data(), in, out, start, count);
        }
        // This is set only after every pair has stored a state; with 0 frames no run happens and
        // it stays false.
        started_ = true;
    }
}

void ScalarEffect::ProcessPair(int bank, int lfo, const float* amounts, const float* const* in,
                               float* const* out, int32_t start, int32_t count)
{
    const EffectArithmetic& a = arithmetic_;
    const auto b = static_cast<size_t>(bank);
    const size_t curve = a.bankCurves[b];
    const bool blends = a.plainShares[b] != 0.0f;
    const float bentWeight = a.bentWeights[b];
    const float plainWeight = a.plainWeights[b];
    const auto pair = static_cast<size_t>(bank * kLfos + lfo);
    const auto first = static_cast<size_t>(bank * kChannelsPerBank + lfo);
    const size_t second = first + kLfos;
    const float* x1 = in[first] + start;
    const float* x2 = in[second] + start;
    float* y1 = out[first] + start;
    float* y2 = out[second] + start;
    const float level1 = a.levels[first];
    const float level2 = a.levels[second];
    // The level before its filter; a share of 0 gives the bent modulation whatever the curves.
    const auto unfiltered = [&](int32_t n)
    {
        const float bent = a.Bend(curve, amounts[n]);
        return blends
                   ? EffectArithmetic::Level(bent, a.Bend(kPlainCurve, amounts[n]), bentWeight, plainWeight)
                   : bent;
    };
    // On the first run the filter starts from sample 0's own level, matching OnePole's settled
    // start.
    float level = started_ ? levelStates_[pair] : unfiltered(0);
    for (int32_t n = 0; n < count; ++n)
    {
        level = a.DeClick(level, unfiltered(n));
        y1[n] = x1[n] * level * level1;
        y2[n] = x2[n] * level * level2;
    }
    levelStates_[pair] = level;
}

} // namespace halvane
