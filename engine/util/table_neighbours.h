#pragma once

// The neighbouring entries of a table four lanes at a time, for the SSE2 forms of table reads.

#if defined(__SSE2__)
#include <emmintrin.h>

// Entries k and k + 1 of `table` for each lane's index k, the entries below and above. Each index is
// the low 16 bits of its 32-bit lane, so every k + 1 must lie within the table and below 65,536.
// Two neighbours come in one 8-byte read, two reads to a register.
struct TableNeighbours
{
    __m128 below;
    __m128 above;
};

__attribute__((always_inline)) inline TableNeighbours tableNeighbours(const float* table, __m128i indices)
{
    const auto pairsAt = [table](int low, int high)
    {
        const __m128 lowPair =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + low)));
        return _mm_loadh_pi(lowPair, reinterpret_cast<const __m64*>(table + high));
    };
    const __m128 pairs01 = pairsAt(_mm_extract_epi16(indices, 0), _mm_extract_epi16(indices, 2));
    const __m128 pairs23 = pairsAt(_mm_extract_epi16(indices, 4), _mm_extract_epi16(indices, 6));
    return {_mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1))};
}
#endif
