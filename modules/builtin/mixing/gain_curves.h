#pragma once
// The fade laws and volume curves of "Pan", "X-Mix" and "VCA": process-wide lookup tables, filled
// once by their first user and only read afterwards.
//
// Law tables (514 entries) are read at a position a in 0..1 as a x 512:
//   "Equal Power Curve"      sqrt(i / 512)
//   "Sin Equal Power Curve"  sin(i pi / 1024)
// Volume tables (1202 entries) are read at a volume sample v (1.0 = 10 V) as v x 400, so 10 V is
// entry 400 and 30 V entry 1200; entry 0 is 0 in each:
//   "db Curve"               10^((v - 1) x 1.9444444), times sin(15.707964 v) below 1 V
//   "db Curve - old"         10^(5 (v - 1)) down to -40 dB, three times steeper below
//   "UVCA Trunc Exp Curve"   1 - (1 - exp(3 (v - 1))) x 1.0523957
//
// A table that cannot be made reads as silence (every entry 0), so a module never reads a missing
// table. [attach: building thread, a module's Start; lookups: any thread]

#include "engine/core/ug_base.h"
#include "engine/util/table_neighbours.h"

#include <cstdint>

namespace gain_curves
{
constexpr int32_t kLawEntries = 514;
constexpr int32_t kVolumeEntries = 1202;

const float* attachEqualPowerLaw(ug_base& module);
const float* attachSinEqualPowerLaw(ug_base& module);
const float* attachDbCurve(ug_base& module);
const float* attachOldDbCurve(ug_base& module);
const float* attachTruncExpCurve(ug_base& module);

// The entries the tables are filled from. [any thread]
float dbCurveAt(double volume);       // "db Curve" for a volume sample
float oldDbCurveAt(double volume);    // "db Curve - old"
float truncExpCurveAt(double volume); // "UVCA Trunc Exp Curve"

// A law table at position a, interpolated; positions outside 0..1 read the table's ends.
inline float lawAt(const float* table, float a)
{
    const float x = 512.0f * (a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f);
    const auto k = static_cast<int32_t>(x); // 0..512; not a number reads entry 0
    return table[k] + (x - static_cast<float>(k)) * (table[k + 1] - table[k]);
}

#if defined(__SSE2__)
// lawAt for four positions, lane by lane the same arithmetic and so the same results.
inline __m128 lawAt4(const float* table, __m128 a)
{
    // max then min gives what the scalar conditions give: not a number and -0 read 0, as +0 does.
    const __m128 x =
        _mm_mul_ps(_mm_set1_ps(512.0f), _mm_min_ps(_mm_max_ps(a, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
    const __m128i k = _mm_cvttps_epi32(x); // 0..512, so k + 1 lies within the table
    const auto [below, above] = tableNeighbours(table, k);
    return _mm_add_ps(below, _mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(k)), _mm_sub_ps(above, below)));
}
#endif

// A volume table at volume sample v, interpolated; below 0 reads entry 0, from 30 V on entry 1200.
inline float volumeAt(const float* table, float v)
{
    const float y = 400.0f * v;
    if (y < 0.0f)
        return table[0];
    if (!(y < 1200.0f))
        return y >= 1200.0f ? table[1200] : table[0]; // not a number reads entry 0
    const auto k = static_cast<int32_t>(y);
    return table[k] + (y - static_cast<float>(k)) * (table[k + 1] - table[k]);
}
#if defined(__SSE2__)
// volumeAt for four volume samples, lane by lane the same results.
inline __m128 volumeAt4(const float* table, __m128 v)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 last = _mm_set1_ps(1200.0f);
    const __m128 y = _mm_mul_ps(_mm_set1_ps(400.0f), v);
    // Lanes outside 0..1200 (not a number too) read an end of the table and take their value below.
    const __m128i k = _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(y, last), zero));
    const auto [below, above] = tableNeighbours(table, k);
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(y, zero), _mm_cmplt_ps(y, last));
    const __m128 top = _mm_cmpge_ps(y, last);
    const __m128 outside =
        _mm_or_ps(_mm_and_ps(top, _mm_set1_ps(table[1200])), _mm_andnot_ps(top, _mm_set1_ps(table[0])));
    const __m128 interpolated =
        _mm_add_ps(below, _mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(k)), _mm_sub_ps(above, below)));
    return _mm_or_ps(_mm_and_ps(inside, interpolated), _mm_andnot_ps(inside, outside));
}
#endif
} // namespace gain_curves
