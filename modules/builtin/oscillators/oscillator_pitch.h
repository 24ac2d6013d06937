#pragma once
// Pitch to phase increment for the oscillators (2^32 = one cycle per sample).
// [building thread for the table, any thread for the conversions]

#include "engine/core/ug_base.h"
#include "engine/util/table_neighbours.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The shared table "osc VtoHz" of the module's sample rate: 1058 entries, entry i the frequency of
// i / 48 - 10 volts (440 x 2^(v - 5) Hz), at most 0.55 x the sample rate. Null when it could not be
// made.
const float* attachVoltsToHzTable(ug_base& module);

// 1 V per octave: a pitch sample at or below -1.0 (-10 V) gives 0, a higher one the interpolated
// frequency of `voltsToHz`; the increment is the frequency x `cyclesPerHz` (2^32 / sample rate)
// rounded, at most 2^31 (half the sample rate). Not a number gives 0.
uint32_t octavePitchIncrement(const float* voltsToHz, float pitch, double cyclesPerHz);

// 1 V per kHz: 10000 x the pitch sample in Hz, limited to 0..half the sample rate (not a number
// gives 0), times `cyclesPerHz`, rounded.
uint32_t kilohertzPitchIncrement(float pitch, float sampleRate, double cyclesPerHz);

#if defined(__SSE2__)
namespace oscillator_pitch_detail
{
// The increment of four frequencies in Hz (each at least 0): hz x cyclesPerHz + 0.5 in double,
// truncated. The conversion answers 0x80000000 for 2^31 and above and for not a number, which is
// what the single-sample rounding gives there.
__attribute__((always_inline)) inline __m128i roundedIncrements(__m128 hz, double cyclesPerHz)
{
    const __m128d scale = _mm_set1_pd(cyclesPerHz);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(hz), scale), half));
    const __m128i high =
        _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(hz, hz)), scale), half));
    return _mm_unpacklo_epi64(low, high);
}
} // namespace oscillator_pitch_detail

// octavePitchIncrement for four pitch samples, lane by lane the same results.
__attribute__((always_inline)) inline __m128i octavePitchIncrements(const float* voltsToHz, __m128 pitch,
                                                                    double cyclesPerHz)
{
    const __m128 audible = _mm_cmpgt_ps(pitch, _mm_set1_ps(-1.0f)); // false for not a number too
    const __m128 y =
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(10.0f), pitch), _mm_set1_ps(10.0f)), _mm_set1_ps(48.0f));
    // The last interpolated entry caps the index, as it does one sample at a time; lanes that are not
    // audible read entry 0 and answer 0.
    const __m128i i = _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(y, _mm_set1_ps(1056.0f)), _mm_setzero_ps()));
    const __m128 fraction = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
    const auto [below, above] = tableNeighbours(voltsToHz, i);
    const __m128 hz = _mm_add_ps(below, _mm_mul_ps(fraction, _mm_sub_ps(above, below)));
    return _mm_and_si128(oscillator_pitch_detail::roundedIncrements(hz, cyclesPerHz),
                         _mm_castps_si128(audible));
}

// kilohertzPitchIncrement for four pitch samples, lane by lane the same results.
__attribute__((always_inline)) inline __m128i kilohertzPitchIncrements(__m128 pitch, float sampleRate,
                                                                       double cyclesPerHz)
{
    const __m128 number = _mm_cmpord_ps(pitch, pitch);
    // min then max in the order std::min and std::max test.
    const __m128 hz =
        _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_set1_ps(10000.0f), pitch), _mm_set1_ps(sampleRate * 0.5f)),
                   _mm_setzero_ps());
    return _mm_and_si128(oscillator_pitch_detail::roundedIncrements(hz, cyclesPerHz),
                         _mm_castps_si128(number));
}
#endif
