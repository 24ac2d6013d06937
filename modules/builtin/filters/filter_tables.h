#pragma once
// Pitch helpers and shared coefficient tables of the classic filters. A filter table has 514 entries;
// entry i stands for the pitch i / 512 (0 to 10 V) and, where a frequency is involved, for
// 440 x 2^(10 i / 512 - 5) Hz. [building thread for attaching, any thread for reading]

#include "modules/builtin/common/shared_table.h"

#include "engine/core/ug_base.h"
#include "engine/util/table_neighbours.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace filter_tables
{
constexpr int32_t kEntries = 514;

// The frequency that entry i stands for.
double entryHz(int32_t i);

// Attaches the shared float table `name` (key: the sample rate when `perRate`, else every rate),
// filling entry i with fill(i) when this module is its first user. Null when it could not be made.
template <typename Fill>
const float* attach(ug_base& module, const std::u16string& name, bool perRate, Fill&& fill)
{
    const int32_t key = perRate ? sampleRateKey(module) : kAnyRateKey;
    LookupTable* table =
        attachSharedFloatTable(module, name, key, kEntries, [&](int32_t i) { return fill(i); });
    return table ? table->FloatData() : nullptr;
}

// The table interpolated at v (0..1): between entries int(512 v) and the one after it.
inline float lookup(const float* table, float v)
{
    const float x = v * 512.0f;
    const auto k = static_cast<int32_t>(x);
    return table[k] + (x - static_cast<float>(k)) * (table[k + 1] - table[k]);
}

#if defined(__SSE2__)
// lookup for four values, lane by lane the same results for values in 0..1; a lane outside reads an
// end's entries (a number for the caller to replace).
inline __m128 lookup4(const float* table, __m128 v)
{
    const __m128 x = _mm_mul_ps(v, _mm_set1_ps(512.0f));
    const __m128i k = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(512.0f)));
    const auto [below, above] = tableNeighbours(table, k);
    return _mm_add_ps(below, _mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(k)), _mm_sub_ps(above, below)));
}
#endif

// The frequency of a pitch sample: 1 V per octave (5 V = 440 Hz) or, with `perKilohertz`, 10000 x
// the sample.
inline float pitchToHz(float pitch, bool perKilohertz)
{
    return perKilohertz ? 10000.0f * pitch : 440.0f * std::exp2(10.0f * pitch - 5.0f);
}

// A frequency limited to 0..`ceiling`; not a number gives 0. Negative frequencies (1 V per kHz below
// 0 V) would make the filters' recursions grow without bound.
inline float limitHz(float hz, float ceiling)
{
    if (!(hz > 0.0f))
        return 0.0f;
    return hz < ceiling ? hz : ceiling;
}
} // namespace filter_tables
