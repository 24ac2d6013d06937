/*
 * Computes the same effect with SSE2, three passes per run of at most kRun samples. RunLfos writes
 * every LFO's amount per sample into amounts_. RunPairs bends those amounts once per distinct
 * curve into bends_ and runs all 32 pairs' de-click filters into levels_. RunOutputs multiplies
 * each pair's two channels by those levels. Phases, filter states and started_ persist across runs
 * and calls, and the constructor fixes which bends_ slot each bank reads.
 */
#include "tools/halvane/vectorised_effect.h"

#include <algorithm>

namespace halvane
{
namespace
{
// Entries i and i + 1 of `table` in the two low lanes, in one 8-byte read.
__m128 entryPair(const float* table, uint32_t i)
{
    // The upper two lanes come out 0; only the low two are used by the unpack that follows.
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + i)));
}
} // namespace

VectorisedEffect::VectorisedEffect(double sampleRate, const ReferenceSettings& settings)
    : arithmetic_(sampleRate, settings)
{
    // Returns the slot already holding `curve`, or appends it, so banks that share a curve share
    // one bent run; the kBanks bank curves plus the plain one fit in bendCurves_.
    const auto bendOf = [&](size_t curve)
    {
        for (int i = 0; i < bendCount_; ++i)
        {
            if (bendCurves_[static_cast<size_t>(i)] == curve)
                return i;
        }
        bendCurves_[static_cast<size_t>(bendCount_)] = curve;
        return bendCount_++;
    };
    for (size_t b = 0; b < kBanks; ++b)
    {
        bendOfBank_[b] = bendOf(arithmetic_.bankCurves[b]);
        blends_ = blends_ || arithmetic_.plainShares[b] != 0.0f;
    }
    // If a bank already uses the plain curve, the plain curve reuses that bank's slot instead of
    // being bent twice.
    if (blends_)
        plainBend_ = bendOf(kPlainCurve);
}

void VectorisedEffect::Process(const float* const* in, float* const* out, int32_t frames)
{
    for (int32_t start = 0; start < frames; start += kRun)
    {
        const int32_t count = std::min(kRun, frames - start);
        RunLfos(count);
        if (blends_)
            RunPairs<true>(count);
        else
            RunPairs<false>(count);
        RunOutputs(in, out, start, count);
        started_ = true;
    }
}

void VectorisedEffect::RunLfos(int32_t count)
{
    const EffectArithmetic& a = arithmetic_;
    // The low 23 bits of a phase are the fraction between two sine entries, scaled by 2 to the
    // power -23 into [0, 1); the bits above them give the entry index.
    const __m128i fractionMask = _mm_set1_epi32(0x7FFFFF);
    const __m128 fractionScale = _mm_set1_ps(1.0f / 8388608.0f);
    __m128i phases[kLfoVectors];
    __m128i increments[kLfoVectors];
    __m128 weights[kLfoVectors];
    __m128 offsets[kLfoVectors];
    for (size_t h = 0; h < kLfoVectors; ++h)
    {
        phases[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(phases_.data() + 4 * h));
        increments[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.increments.data() + 4 * h));
        weights[h] = _mm_loadu_ps(a.sineWeights.data() + 4 * h);
        offsets[h] = _mm_loadu_ps(a.centringOffsets.data() + 4 * h);
    }
    const float* sine = a.sine.data();
    for (int32_t n = 0; n < count; ++n)
    {
        for (size_t h = 0; h < kLfoVectors; ++h)
        {
            // The indices lie within 0 to 511, two to a 64-bit word.
            const __m128i at = _mm_srli_epi32(phases[h], EffectArithmetic::kSineFractionBits);
            // Each 64-bit word holds two lanes' indices: the low half holds lane 0 (or 2) and the
            // high half lane 1 (or 3).
            const auto first = static_cast<uint64_t>(_mm_cvtsi128_si64(at));
            const auto second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
            // The unpack gives [s[i0], s[i1], s[i0+1], s[i1+1]], and likewise for lanes 2 and 3;
            // movelh then gathers the four entries below and movehl the four above.
            const __m128 pairs01 = _mm_unpacklo_ps(entryPair(sine, static_cast<uint32_t>(first)),
                                                   entryPair(sine, static_cast<uint32_t>(first >> 32)));
            const __m128 pairs23 = _mm_unpacklo_ps(entryPair(sine, static_cast<uint32_t>(second)),
                                                   entryPair(sine, static_cast<uint32_t>(second >> 32)));
            const __m128 below = _mm_movelh_ps(pairs01, pairs23);
            const __m128 above = _mm_movehl_ps(pairs23, pairs01);
            const __m128 fraction =
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phases[h], fractionMask)), fractionScale);
            // This is linear interpolation: a fraction of 0.5 gives the midpoint of the two
            // entries.
            const __m128 value = _mm_add_ps(below, _mm_mul_ps(fraction, _mm_sub_ps(above, below)));
            // Amounts are stored sample by sample, eight LFOs per sample, so each 16-byte store
            // stays aligned.
            _mm_store_ps(amounts_.data() + n * kLfos + 4 * h,
                         _mm_sub_ps(_mm_mul_ps(value, weights[h]), offsets[h]));
            // Unsigned lane addition wraps at 2^32, one full cycle of the phase.
            phases[h] = _mm_add_epi32(phases[h], increments[h]);
        }
    }
    for (size_t h = 0; h < kLfoVectors; ++h)
        _mm_store_si128(reinterpret_cast<__m128i*>(phases_.data() + 4 * h), phases[h]);
}

template <bool kAnyBlend> void VectorisedEffect::RunPairs(int32_t count)
{
    const EffectArithmetic& a = arithmetic_;
    // Bends the run's count × kLfos amounts once per distinct curve rather than once per bank.
    for (int i = 0; i < bendCount_; ++i)
    {
        float* bend = bends_[static_cast<size_t>(i)].data();
        // Raised to 0..10 V as each curve value is stored.
        lookupShapeTableBlock<true>(a.curveTables[bendCurves_[static_cast<size_t>(i)]].data(),
                                    amounts_.data(), EffectArithmetic::kBendOffset,
                                    EffectArithmetic::kBendGain, bend, count * kLfos,
                                    EffectArithmetic::kRaise);
    }

    const __m128 deClick = _mm_set1_ps(a.deClick);
    std::array<const float*, kBanks> bankBends{};
    __m128 bentWeights[kBanks];
    __m128 plainWeights[kBanks];
    std::array<bool, kBanks> blends{};
    for (size_t b = 0; b < kBanks; ++b)
    {
        bankBends[b] = bends_[static_cast<size_t>(bendOfBank_[b])].data();
        bentWeights[b] = _mm_set1_ps(a.bentWeights[b]);
        plainWeights[b] = _mm_set1_ps(a.plainWeights[b]);
        blends[b] = a.plainShares[b] != 0.0f;
    }
    // With no blend, plain stays null and unfiltered never reads it.
    const float* plain = kAnyBlend ? bends_[static_cast<size_t>(plainBend_)].data() : nullptr;

    // Pair vector v's level before its filter at sample n; a share of 0 gives the bent modulation.
    const auto unfiltered = [&](size_t v, int32_t n)
    {
        // Each bank owns kLfoVectors consecutive pair vectors holding its LFOs in fours, matching
        // one sample's amounts: vector 3 is bank 1, LFOs 4 to 7, read from offset n × 8 + 4.
        const size_t b = v / kLfoVectors;
        const int32_t at = n * kLfos + static_cast<int32_t>(4 * (v % kLfoVectors));
        const __m128 x = _mm_load_ps(bankBends[b] + at);
        if (!kAnyBlend || !blends[b])
            return x;
        return _mm_add_ps(_mm_mul_ps(_mm_load_ps(plain + at), plainWeights[b]),
                          _mm_mul_ps(x, bentWeights[b]));
    };

    __m128 levelStates[kPairVectors];
    for (size_t v = 0; v < kPairVectors; ++v)
        levelStates[v] = started_ ? _mm_load_ps(levelStates_.data() + 4 * v) : unfiltered(v, 0);

    // `steps` (1 to 4) samples from n of every pair's level in sample order, then turned into pair
    // order (a short last step leaves the rest of its four levels 0). The filters' states stay in
    // registers; their four outputs go through stepLevels_, which the turn reads.
    const auto runSteps = [&](int32_t n, int32_t steps)
    {
        for (int32_t j = 0; j < 4; ++j)
        {
#pragma GCC unroll 8
            for (size_t v = 0; v < kPairVectors; ++v)
            {
                __m128 level = _mm_setzero_ps();
                if (j < steps)
                {
                    const __m128 x = unfiltered(v, n + j);
                    // Computes x + deClick × (state − x): with a coefficient of 0.9, a state of 1
                    // and an x of 0 give 0.9.
                    levelStates[v] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(levelStates[v], x), deClick), x);
                    level = levelStates[v];
                }
                // Lanes past a short step are stored as 0 so the transpose reads defined values;
                // for those lanes the state is left unchanged.
                _mm_store_ps(stepLevels_[static_cast<size_t>(j)][v].data(), level);
            }
        }
#pragma GCC unroll 8
        for (size_t v = 0; v < kPairVectors; ++v)
        {
            __m128 r0 = _mm_load_ps(stepLevels_[0][v].data());
            __m128 r1 = _mm_load_ps(stepLevels_[1][v].data());
            __m128 r2 = _mm_load_ps(stepLevels_[2][v].data());
            __m128 r3 = _mm_load_ps(stepLevels_[3][v].data());
            // Rows were samples and lanes were pairs; after the transpose, row i holds pair 4v + i
            // for samples n to n + 3, stored aligned because n is a multiple of 4.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(levels_[4 * v].data() + n, r0);
            _mm_store_ps(levels_[4 * v + 1].data() + n, r1);
            _mm_store_ps(levels_[4 * v + 2].data() + n, r2);
            _mm_store_ps(levels_[4 * v + 3].data() + n, r3);
        }
    };
    int32_t n = 0;
    // A count of 10 runs two full steps, then one step of 2 samples from n = 8.
    for (; n + 4 <= count; n += 4)
        runSteps(n, 4);
    if (n < count)
        runSteps(n, count - n);
    for (size_t v = 0; v < kPairVectors; ++v)
        _mm_store_ps(levelStates_.data() + 4 * v, levelStates[v]);
}

void VectorisedEffect::RunOutputs(const float* const* in, float* const* out, int32_t start,
                                  int32_t count) const
{
    const EffectArithmetic& a = arithmetic_;
    for (size_t p = 0; p < kPairs; ++p)
    {
        const float* level = levels_[p].data();
        // Pair p is LFO p % kLfos of bank p / kLfos; its channels are that LFO's slot in the bank
        // and the slot kLfos above it, as in the reference.
        const size_t first = p / kLfos * kChannelsPerBank + p % kLfos;
        const size_t second = first + kLfos;
        const __m128 firstLevels = _mm_set1_ps(a.levels[first]);
        const __m128 secondLevels = _mm_set1_ps(a.levels[second]);
        const float* x1 = in[first] + start;
        const float* x2 = in[second] + start;
        float* y1 = out[first] + start;
        float* y2 = out[second] + start;
        // Every input of a step is read before its outputs are written: a host may hand the same
        // buffer as a channel's input and output.
        int32_t n = 0;
        // Level loads are aligned because n starts at 0 and steps by 8 through 16-byte-aligned
        // rows; inputs and outputs use unaligned access.
        for (; n + 8 <= count; n += 8)
        {
            const __m128 l0 = _mm_load_ps(level + n);
            const __m128 l1 = _mm_load_ps(level + n + 4);
            const __m128 a0 = _mm_loadu_ps(x1 + n);
            const __m128 a1 = _mm_loadu_ps(x1 + n + 4);
            const __m128 b0 = _mm_loadu_ps(x2 + n);
            const __m128 b1 = _mm_loadu_ps(x2 + n + 4);
            _mm_storeu_ps(y1 + n, _mm_mul_ps(_mm_mul_ps(a0, l0), firstLevels));
            _mm_storeu_ps(y1 + n + 4, _mm_mul_ps(_mm_mul_ps(a1, l1), firstLevels));
            _mm_storeu_ps(y2 + n, _mm_mul_ps(_mm_mul_ps(b0, l0), secondLevels));
            _mm_storeu_ps(y2 + n + 4, _mm_mul_ps(_mm_mul_ps(b1, l1), secondLevels));
        }
        // For example, a run of 44 samples does five steps of 8 and hands the last 4 to the tail.
        if (n < count)
            RunOutputTail(p, in, out, start + n, count - n);
    }
}

void VectorisedEffect::RunOutputTail(size_t p, const float* const* in, float* const* out, int32_t start,
                                     int32_t count) const
{
    const EffectArithmetic& a = arithmetic_;
    // Runs start at multiples of kRun, so start % kRun is the offset within the run: start 296, in
    // the run beginning at 256, reads level entry 40.
    const float* level = levels_[p].data() + (start % kRun);
    const size_t first = p / kLfos * kChannelsPerBank + p % kLfos;
    for (const size_t c : {first, first + kLfos})
    {
        // Each output is written after the input at the same index is read, so a buffer given as
        // both input and output gives the same result.
        for (int32_t n = 0; n < count; ++n)
            out[c][start + n] = in[c][start + n] * level[n] * a.levels[c];
    }
}

} // namespace halvane
