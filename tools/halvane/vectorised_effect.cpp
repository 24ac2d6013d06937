#include "tools/halvane/vectorised_effect.h"

#include <algorithm>

namespace halvane
{

VectorisedEffect::VectorisedEffect(double sampleRate, const ReferenceSettings& settings)
    : arithmetic_(sampleRate, settings)
{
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
    if (blends_)
        plainBend_ = bendOf(kPlainCurve);
}

void VectorisedEffect::Process(const float* const* in, float* const* out, int32_t frames)
{
    const EffectArithmetic& a = arithmetic_;
    for (int32_t start = 0; start < frames; start += kRun)
    {
        const int32_t count = std::min(kRun, frames - start);
        RunLfos(count);
        RunPairs(count);
        for (int p = 0; p < kPairs; ++p)
        {
            const float* level = levels_[static_cast<size_t>(p)].data();
            const int first = p / kLfos * kChannelsPerBank + p % kLfos; // and first + 8
            for (const int c : {first, first + kLfos})
            {
                const auto channel = static_cast<size_t>(c);
                const float channelLevel = a.levels[channel];
                const __m128 channelLevels = _mm_set1_ps(channelLevel);
                const float* x = in[channel] + start;
                float* y = out[channel] + start;
                int32_t n = 0;
                for (; n + 4 <= count; n += 4)
                    _mm_storeu_ps(y + n, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(x + n), _mm_load_ps(level + n)),
                                                    channelLevels));
                for (; n < count; ++n)
                    y[n] = x[n] * level[n] * channelLevel;
            }
        }
        started_ = true;
    }
}

void VectorisedEffect::RunLfos(int32_t count)
{
    const EffectArithmetic& a = arithmetic_;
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
            alignas(16) uint32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at),
                            _mm_srli_epi32(phases[h], EffectArithmetic::kSineFractionBits));
            const __m128 fraction =
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phases[h], fractionMask)), fractionScale);
            const __m128 below = _mm_setr_ps(sine[at[0]], sine[at[1]], sine[at[2]], sine[at[3]]);
            const __m128 above =
                _mm_setr_ps(sine[at[0] + 1], sine[at[1] + 1], sine[at[2] + 1], sine[at[3] + 1]);
            const __m128 value = _mm_add_ps(below, _mm_mul_ps(fraction, _mm_sub_ps(above, below)));
            _mm_store_ps(amounts_.data() + n * kLfos + 4 * h,
                         _mm_sub_ps(_mm_mul_ps(value, weights[h]), offsets[h]));
            phases[h] = _mm_add_epi32(phases[h], increments[h]);
        }
    }
    for (size_t h = 0; h < kLfoVectors; ++h)
        _mm_store_si128(reinterpret_cast<__m128i*>(phases_.data() + 4 * h), phases[h]);
}

void VectorisedEffect::RunPairs(int32_t count)
{
    const EffectArithmetic& a = arithmetic_;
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
    const float* plain = blends_ ? bends_[static_cast<size_t>(plainBend_)].data() : nullptr;

    // Pair vector v's level before its filter at `at`; a share of 0 gives the bent modulation.
    const auto unfiltered = [&](size_t v, int32_t at)
    {
        const size_t b = v / kLfoVectors;
        const __m128 x = _mm_load_ps(bankBends[b] + at);
        if (!blends[b])
            return x;
        return _mm_add_ps(_mm_mul_ps(_mm_load_ps(plain + at), plainWeights[b]),
                          _mm_mul_ps(x, bentWeights[b]));
    };

    __m128 levelStates[kPairVectors];
    for (size_t v = 0; v < kPairVectors; ++v)
    {
        const auto at = static_cast<int32_t>(4 * (v % kLfoVectors));
        levelStates[v] = started_ ? _mm_load_ps(levelStates_.data() + 4 * v) : unfiltered(v, at);
    }
    for (int32_t n = 0; n < count; n += 4)
    {
        const int32_t steps = std::min(4, count - n);
        // Four samples of every pair's level in sample order, then turned into pair order.
        __m128 stepLevels[4][kPairVectors];
        for (int32_t j = steps; j < 4; ++j)
        {
            for (__m128& level : stepLevels[j])
                level = _mm_setzero_ps();
        }
        for (int32_t j = 0; j < steps; ++j)
        {
            for (size_t v = 0; v < kPairVectors; ++v)
            {
                const int32_t at = (n + j) * kLfos + static_cast<int32_t>(4 * (v % kLfoVectors));
                const __m128 x = unfiltered(v, at);
                levelStates[v] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(levelStates[v], x), deClick), x);
                stepLevels[j][v] = levelStates[v];
            }
        }
        for (size_t v = 0; v < kPairVectors; ++v)
        {
            __m128 r0 = stepLevels[0][v];
            __m128 r1 = stepLevels[1][v];
            __m128 r2 = stepLevels[2][v];
            __m128 r3 = stepLevels[3][v];
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(levels_[4 * v].data() + n, r0);
            _mm_store_ps(levels_[4 * v + 1].data() + n, r1);
            _mm_store_ps(levels_[4 * v + 2].data() + n, r2);
            _mm_store_ps(levels_[4 * v + 3].data() + n, r3);
        }
    }
    for (size_t v = 0; v < kPairVectors; ++v)
        _mm_store_ps(levelStates_.data() + 4 * v, levelStates[v]);
}

} // namespace halvane
