#pragma once
// Shape tables: a curve through the nodes of a shape sampled into kShapeTableSize entries, by the
// Linear, Spline or Lagrange rule. Shared by the waveshaper and the shape audio modules.

#include "engine/util/group_pairs.h"
#include "engine/util/table_neighbours.h"
#include "packs/shapers/shapes/shape_string.h"

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Interpolation modes as the modules' "Interpolation" pins number them.
enum ShapeInterpolation : int32_t
{
    kInterpolationLinear = 0,
    kInterpolationSpline = 1,
    kInterpolationLagrange = 2,
    // Impulses: every entry 0 except those at the nodes' indices (the pulser and the oscillator).
    kInterpolationNone = 3,
};

// What the callers of buildTable do differently.
struct TableBuildOptions
{
    // Each value is limited to [lowest, highest] before it is stored.
    float lowest = -std::numeric_limits<float>::infinity();
    float highest = std::numeric_limits<float>::infinity();
    // When set (kShapeTableSize entries), every written entry also gets the total of all values
    // written so far in this build, its own included.
    float* runningSums = nullptr;
};

// The curve of the segment from nodes[i] to nodes[i + 1] at position o, t being o's fraction of the
// segment: Linear, Spline (blends of the chord with the lines through each end that slope from its
// neighbours) or Lagrange (parabolas through three nodes); straight for any other mode and for a
// list of two nodes. Single precision. [any thread]
float segmentValue(const ShapeNode* nodes, int32_t count, int32_t i, int32_t mode, float o, float t);

// The rule buildTable follows for `count` nodes in `mode`: None, Spline or Lagrange for a shape of
// three nodes or more, None for any count, Linear otherwise. Equal nodes give equal tables in modes of
// one rule, so a change between such modes needs no new table. [any thread]
inline int32_t tableRule(int32_t count, int32_t mode)
{
    if (mode == kInterpolationNone ||
        (count > 2 && (mode == kInterpolationSpline || mode == kInterpolationLagrange)))
        return mode;
    return kInterpolationLinear;
}

// Fills `table` (kShapeTableSize floats) from the first `count` nodes; does nothing for fewer than 2.
// Node x values are table positions from 0 to 4095 (whole indices or, for the envelope, fractional
// ones; indices that fall back by one are accepted) and y the values. Each segment writes the
// positions xa, xa + 1, ... below xb (the last one up to xb included) at the truncated index, so with
// strictly rising whole indices every entry is written once and a node's entry equals its y.
// A mode other than Spline, Lagrange or None, and any shape of two nodes, gives straight segments.
// None sets every entry to 0 and then each node's entry (x truncated) to its y; running sums then
// cover all entries. Entries outside the table are never written and every value is finite.
// All arithmetic is single precision. [any thread, no allocation]
void buildTable(const ShapeNode* nodes, int32_t count, int32_t mode, float* table,
                const TableBuildOptions& options = {});

// The table (kShapeTableSize entries) at `v` on a 0-to-1 scale: the end entries beyond both ends
// (and for a v that is not a number), linear interpolation between entries otherwise.
// [any thread, no allocation]
inline float lookupShapeTable(const float* table, float v)
{
    constexpr int32_t last = kShapeTableSize - 1;
    if (v > 1.0f)
        return table[last];
    if (!(v >= 0.0f))
        return table[0];
    const float position = v * static_cast<float>(last);
    const auto k = static_cast<int32_t>(position);
    if (k >= last)
        return table[last];
    const float f = position - static_cast<float>(k);
    return (1.0f - f) * table[k] + f * table[k + 1];
}

// out[n] = lookupShapeTable(table, in[n] + offset) * gain - lowering for n below count, with the same
// results (without kLowered nothing is subtracted: the shaper's own loop pays nothing for it);
// four samples a step where the processor has SSE2. The clamps need no branches there: v is held
// within 0 to 1 (a v that is not a number reads entry 0, as max takes its second operand then), and
// the top entry is reached from the one below it with a weight of exactly 1, which gives the entry
// itself since every entry is finite. Each sample's two neighbouring entries come in one 8-byte read.
// [any thread, no allocation]
template <bool kLowered = false>
inline void lookupShapeTableBlock(const float* table, const float* in, float offset, float gain, float* out,
                                  int32_t count, float lowering = 0.0f)
{
    int32_t n = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(static_cast<float>(kShapeTableSize - 1));
    const __m128 lastStart = _mm_set1_ps(static_cast<float>(kShapeTableSize - 2));
    const __m128 offsets = _mm_set1_ps(offset);
    const __m128 gains = _mm_set1_ps(gain);
    const __m128 lowerings = _mm_set1_ps(lowering);
    // Eight samples a step while they last: the loop's counting costs less than a group's reads.
    const auto fourSamples = [&](int32_t at) __attribute__((always_inline))
    {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(in + at), offsets), zero), one);
        const __m128 position = _mm_mul_ps(v, scale);
        const __m128i k = _mm_cvttps_epi32(_mm_min_ps(position, lastStart));
        const __m128 f = _mm_sub_ps(position, _mm_cvtepi32_ps(k));
        // The indices lie within 0 to kShapeTableSize - 2: each is the low 16 bits of its lane.
        static_assert(kShapeTableSize <= 65536);
        const auto [below, above] = tableNeighbours(table, k);
        const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, f), below), _mm_mul_ps(f, above));
        const __m128 scaled = _mm_mul_ps(y, gains);
        _mm_storeu_ps(out + at, kLowered ? _mm_sub_ps(scaled, lowerings) : scaled);
    };
    n = forWholeGroupsInPairs(n, count, fourSamples);
#endif
    for (; n < count; ++n)
    {
        const float scaled = lookupShapeTable(table, in[n] + offset) * gain;
        out[n] = kLowered ? scaled - lowering : scaled;
    }
}
