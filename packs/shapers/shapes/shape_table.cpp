#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>
#include <cmath>

namespace
{
#if defined(__SSE2__)
// Four entries' arithmetic at once, each lane rounding as a single float does: the curve's formulas,
// written once, give four entries bit for bit as they give one.
struct Lanes
{
    __m128 v;
    Lanes(float x) : v(_mm_set1_ps(x)) {}
    explicit Lanes(__m128 x) : v(x) {}
};
inline Lanes operator+(Lanes l, Lanes r)
{
    return Lanes(_mm_add_ps(l.v, r.v));
}
inline Lanes operator-(Lanes l, Lanes r)
{
    return Lanes(_mm_sub_ps(l.v, r.v));
}
inline Lanes operator*(Lanes l, Lanes r)
{
    return Lanes(_mm_mul_ps(l.v, r.v));
}
inline Lanes operator/(Lanes l, Lanes r)
{
    return Lanes(_mm_div_ps(l.v, r.v));
}

// `value`, or `lowest` where it is below, else `highest` where it is above.
inline Lanes limitedLanes(Lanes value, Lanes lowest, Lanes highest)
{
    const __m128 below = _mm_cmplt_ps(value.v, lowest.v);
    const __m128 above = _mm_andnot_ps(below, _mm_cmpgt_ps(value.v, highest.v));
    const __m128 low = _mm_or_ps(_mm_and_ps(below, lowest.v), _mm_andnot_ps(below, value.v));
    return Lanes(_mm_or_ps(_mm_and_ps(above, highest.v), _mm_andnot_ps(above, low)));
}
#endif

// A segment from a to b with its neighbours p before and c after (a and b themselves where there
// are none), copied out of the node list so that writing the table cannot change them.
struct Segment
{
    ShapeNode p;
    ShapeNode a;
    ShapeNode b;
    ShapeNode c;
    bool hasPrevious;
    bool hasNext;
    int32_t mode;
    int32_t count;
};

Segment segmentOf(const ShapeNode* nodes, int32_t count, int32_t i, int32_t mode)
{
    const bool hasPrevious = i > 0;
    const bool hasNext = i + 2 < count;
    return {hasPrevious ? nodes[i - 1] : nodes[i],
            nodes[i],
            nodes[i + 1],
            hasNext ? nodes[i + 2] : nodes[i + 1],
            hasPrevious,
            hasNext,
            mode,
            count};
}

// The straight line through nodes a and b, at o.
template <class V> [[gnu::always_inline]] inline V chord(const ShapeNode& a, const ShapeNode& b, V o)
{
    return b.x == a.x ? V(a.y) : V(b.y - a.y) * (o - V(a.x)) / V(b.x - a.x) + V(a.y);
}

// The line through `through` with the slope from `from` to `to`, at o; the chord a-b when that slope
// is undefined (nodes sharing an index).
template <class V>
[[gnu::always_inline]] inline V slopedLine(const ShapeNode& through, const ShapeNode& from,
                                           const ShapeNode& to, const ShapeNode& a, const ShapeNode& b, V o)
{
    if (to.x == from.x)
        return chord(a, b, o);
    return V(to.y - from.y) * (o - V(through.x)) / V(to.x - from.x) + V(through.y);
}

// The parabola through u, v and w in Lagrange form, at o; the chord a-b when two of them share an x.
template <class V>
[[gnu::always_inline]] inline V parabola(const ShapeNode& u, const ShapeNode& v, const ShapeNode& w,
                                         const ShapeNode& a, const ShapeNode& b, V o)
{
    if (u.x == v.x || u.x == w.x || v.x == w.x)
        return chord(a, b, o);
    return V(u.y) * (o - V(v.x)) * (o - V(w.x)) / V((u.x - v.x) * (u.x - w.x)) +
           V(v.y) * (o - V(u.x)) * (o - V(w.x)) / V((v.x - u.x) * (v.x - w.x)) +
           V(w.y) * (o - V(u.x)) * (o - V(v.x)) / V((w.x - u.x) * (w.x - v.x));
}

// The forms a segment's curve takes (segmentValue's rule), each fixed for the whole segment.
enum class Form
{
    Straight,
    SplineFirst,
    SplineMiddle,
    SplineLast,
    LagrangeFirst,
    LagrangeMiddle,
    LagrangeLast,
};

Form formOf(const Segment& s)
{
    const bool spline = s.mode == kInterpolationSpline;
    if ((!spline && s.mode != kInterpolationLagrange) || s.count <= 2)
        return Form::Straight;
    if (!s.hasPrevious)
        return spline ? Form::SplineFirst : Form::LagrangeFirst;
    if (!s.hasNext)
        return spline ? Form::SplineLast : Form::LagrangeLast;
    return spline ? Form::SplineMiddle : Form::LagrangeMiddle;
}

// The segment's curve in its form at o, t being o's fraction of the segment.
template <Form kForm, class V> [[gnu::always_inline]] inline V curveIn(const Segment& s, V o, V t)
{
    const V one(1.0f);
    if constexpr (kForm == Form::SplineFirst)
        return (one - t) * chord(s.a, s.b, o) + t * slopedLine(s.b, s.a, s.c, s.a, s.b, o);
    else if constexpr (kForm == Form::SplineLast)
        return (one - t) * slopedLine(s.a, s.p, s.b, s.a, s.b, o) + t * chord(s.a, s.b, o);
    else if constexpr (kForm == Form::SplineMiddle)
    {
        const V chordValue = chord(s.a, s.b, o);
        const V fromPrevious = slopedLine(s.a, s.p, s.b, s.a, s.b, o);
        const V toNext = slopedLine(s.b, s.a, s.c, s.a, s.b, o);
        return (one - t) * ((one - t) * fromPrevious + t * chordValue) +
               t * ((one - t) * chordValue + t * toNext);
    }
    else if constexpr (kForm == Form::LagrangeFirst)
        return parabola(s.a, s.b, s.c, s.a, s.b, o);
    else if constexpr (kForm == Form::LagrangeLast)
        return parabola(s.p, s.a, s.b, s.a, s.b, o);
    else if constexpr (kForm == Form::LagrangeMiddle)
        return (one - t) * parabola(s.p, s.a, s.b, s.a, s.b, o) + t * parabola(s.a, s.b, s.c, s.a, s.b, o);
    else
        return (one - t) * V(s.a.y) + t * V(s.b.y);
}

// The segment's curve at o, t being o's fraction of it.
float curveAt(const Segment& s, float o, float t)
{
    switch (formOf(s))
    {
    case Form::SplineFirst:
        return curveIn<Form::SplineFirst>(s, o, t);
    case Form::SplineMiddle:
        return curveIn<Form::SplineMiddle>(s, o, t);
    case Form::SplineLast:
        return curveIn<Form::SplineLast>(s, o, t);
    case Form::LagrangeFirst:
        return curveIn<Form::LagrangeFirst>(s, o, t);
    case Form::LagrangeMiddle:
        return curveIn<Form::LagrangeMiddle>(s, o, t);
    case Form::LagrangeLast:
        return curveIn<Form::LagrangeLast>(s, o, t);
    case Form::Straight:
        break;
    }
    return curveIn<Form::Straight>(s, o, t);
}

float limited(float value, const TableBuildOptions& options)
{
    if (value < options.lowest)
        return options.lowest;
    if (value > options.highest)
        return options.highest;
    return value;
}

// Mode None: a table of impulses at the nodes' indices.
void buildImpulseTable(const ShapeNode* nodes, int32_t count, float* table, const TableBuildOptions& options)
{
    std::fill(table, table + kShapeTableSize, 0.0f);
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = nodes[i].x;
        if (x >= 0.0f && x < static_cast<float>(kShapeTableSize))
            table[static_cast<int32_t>(x)] = limited(nodes[i].y, options);
    }
    if (options.runningSums)
    {
        float sum = 0.0f;
        for (int32_t k = 0; k < kShapeTableSize; ++k)
        {
            sum += table[k];
            options.runningSums[k] = sum;
        }
    }
}
} // namespace

float segmentValue(const ShapeNode* nodes, int32_t count, int32_t i, int32_t mode, float o, float t)
{
    return curveAt(segmentOf(nodes, count, i, mode), o, t);
}

namespace
{
// How many of a segment's steps (0, 1, ... kShapeTableSize) come before the first position past its
// end: below b, or up to b for the last segment. A position only rises with its step, so the steps
// that reach into the segment come first.
int32_t stepsWithin(const ShapeNode& a, const ShapeNode& b, bool last)
{
    const auto within = [&](int32_t step)
    {
        const float o = a.x + static_cast<float>(step);
        return last ? o <= b.x : o < b.x;
    };
    int32_t low = 0;
    int32_t high = kShapeTableSize + 1;
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (within(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Entries first to end - 1 of a segment in form kForm that starts at a whole position, so that entry k
// lies at position k exactly; four entries a step where the processor has SSE2.
template <Form kForm>
void fillWholeSegment(const Segment& segment, float reciprocal, int32_t first, int32_t end, bool limits,
                      const TableBuildOptions& options, float* table)
{
    // A copy of its own: no entry written can be one of its nodes, so they stay in registers.
    const Segment s = segment;
    int32_t k = first;
#if defined(__SSE2__)
    const Lanes start(s.a.x);
    const Lanes lowest(options.lowest);
    const Lanes highest(options.highest);
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    for (; k + 4 <= end; k += 4)
    {
        const Lanes o(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(k), laneOffsets)));
        const Lanes t = (o - start) * Lanes(reciprocal);
        const Lanes value = curveIn<kForm>(s, o, t);
        _mm_storeu_ps(table + k, limits ? limitedLanes(value, lowest, highest).v : value.v);
    }
#endif
    for (; k < end; ++k)
    {
        const auto o = static_cast<float>(k);
        const float value = curveIn<kForm>(s, o, (o - s.a.x) * reciprocal);
        table[k] = limits ? limited(value, options) : value;
    }
}

using FillWholeSegment = void (*)(const Segment&, float, int32_t, int32_t, bool, const TableBuildOptions&,
                                  float*);
// By form, in the order of Form.
constexpr FillWholeSegment kFillWholeSegment[] = {
    &fillWholeSegment<Form::Straight>,      &fillWholeSegment<Form::SplineFirst>,
    &fillWholeSegment<Form::SplineMiddle>,  &fillWholeSegment<Form::SplineLast>,
    &fillWholeSegment<Form::LagrangeFirst>, &fillWholeSegment<Form::LagrangeMiddle>,
    &fillWholeSegment<Form::LagrangeLast>,
};
} // namespace

void buildTable(const ShapeNode* nodes, int32_t count, int32_t mode, float* table,
                const TableBuildOptions& options)
{
    if (mode == kInterpolationNone)
    {
        buildImpulseTable(nodes, count, table, options);
        return;
    }
    if (count < 2)
        return;

    // Infinite limits (the callers' default) leave every value as it is: the loops skip comparing.
    const bool limits = options.lowest > -std::numeric_limits<float>::infinity() ||
                        options.highest < std::numeric_limits<float>::infinity();
    // A whole position of at most 2^23 plus any step is a float exactly.
    constexpr float kWholeReach = 8388608.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const Segment s = segmentOf(nodes, count, i, mode);
        const bool last = i + 2 >= count;
        const float reciprocal = s.b.x == s.a.x ? 0.0f : 1.0f / (s.b.x - s.a.x);

        if (std::fabs(s.a.x) <= kWholeReach && s.a.x == std::floor(s.a.x))
        {
            // Step n lies at position a.x + n exactly and writes that entry.
            const auto start = static_cast<int32_t>(s.a.x);
            const int32_t first = std::max(start, 0);
            const int32_t end = std::min(start + stepsWithin(s.a, s.b, last), kShapeTableSize);
            kFillWholeSegment[static_cast<size_t>(formOf(s))](s, reciprocal, first, end, limits, options,
                                                              table);
            if (options.runningSums)
                for (int32_t k = first; k < end; ++k)
                {
                    sum += table[k];
                    options.runningSums[k] = sum;
                }
            continue;
        }

        // Positions stay below 4096, so a segment has at most kShapeTableSize steps.
        for (int32_t step = 0; step <= kShapeTableSize; ++step)
        {
            const float o = s.a.x + static_cast<float>(step);
            if (last ? !(o <= s.b.x) : !(o < s.b.x))
                break;
            if (!(o >= 0.0f) || o >= static_cast<float>(kShapeTableSize))
                continue;

            const float t = (o - s.a.x) * reciprocal;
            const float value = limited(curveAt(s, o, t), options);

            const auto index = static_cast<int32_t>(o);
            table[index] = value;
            if (options.runningSums)
            {
                sum += value;
                options.runningSums[index] = sum;
            }
        }
    }
}
