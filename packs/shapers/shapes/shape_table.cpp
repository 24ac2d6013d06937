#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>

namespace
{
// The straight line through nodes a and b, at o.
float chord(const ShapeNode& a, const ShapeNode& b, float o)
{
    return b.x == a.x ? a.y : (b.y - a.y) * (o - a.x) / (b.x - a.x) + a.y;
}

// The line through `through` with the slope from `from` to `to`, at o; the chord a-b when that slope
// is undefined (nodes sharing an index).
float slopedLine(const ShapeNode& through, const ShapeNode& from, const ShapeNode& to, const ShapeNode& a,
                 const ShapeNode& b, float o)
{
    if (to.x == from.x)
        return chord(a, b, o);
    return (to.y - from.y) * (o - through.x) / (to.x - from.x) + through.y;
}

// The parabola through u, v and w in Lagrange form, at o; the chord a-b when two of them share an x.
float parabola(const ShapeNode& u, const ShapeNode& v, const ShapeNode& w, const ShapeNode& a,
               const ShapeNode& b, float o)
{
    if (u.x == v.x || u.x == w.x || v.x == w.x)
        return chord(a, b, o);
    return u.y * (o - v.x) * (o - w.x) / ((u.x - v.x) * (u.x - w.x)) +
           v.y * (o - u.x) * (o - w.x) / ((v.x - u.x) * (v.x - w.x)) +
           w.y * (o - u.x) * (o - v.x) / ((w.x - u.x) * (w.x - v.x));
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
    const ShapeNode& a = nodes[i];
    const ShapeNode& b = nodes[i + 1];
    const bool hasPrevious = i > 0;
    const bool hasNext = i + 2 < count;
    const ShapeNode& p = hasPrevious ? nodes[i - 1] : a;
    const ShapeNode& c = hasNext ? nodes[i + 2] : b;
    if (mode == kInterpolationSpline && count > 2)
    {
        const float chordValue = chord(a, b, o);
        if (!hasPrevious)
            return (1.0f - t) * chordValue + t * slopedLine(b, a, c, a, b, o);
        const float fromPrevious = slopedLine(a, p, b, a, b, o);
        if (!hasNext)
            return (1.0f - t) * fromPrevious + t * chordValue;
        const float toNext = slopedLine(b, a, c, a, b, o);
        return (1.0f - t) * ((1.0f - t) * fromPrevious + t * chordValue) +
               t * ((1.0f - t) * chordValue + t * toNext);
    }
    if (mode == kInterpolationLagrange && count > 2)
    {
        if (!hasPrevious)
            return parabola(a, b, c, a, b, o);
        if (!hasNext)
            return parabola(p, a, b, a, b, o);
        return (1.0f - t) * parabola(p, a, b, a, b, o) + t * parabola(a, b, c, a, b, o);
    }
    return (1.0f - t) * a.y + t * b.y;
}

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

    float sum = 0.0f;
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const ShapeNode& a = nodes[i];
        const ShapeNode& b = nodes[i + 1];
        const bool last = i + 2 >= count;
        const float reciprocal = b.x == a.x ? 0.0f : 1.0f / (b.x - a.x);

        // Positions stay below 4096, so a segment has at most kShapeTableSize steps.
        for (int32_t step = 0; step <= kShapeTableSize; ++step)
        {
            const float o = a.x + static_cast<float>(step);
            if (last ? !(o <= b.x) : !(o < b.x))
                break;
            if (!(o >= 0.0f) || o >= static_cast<float>(kShapeTableSize))
                continue;

            const float t = (o - a.x) * reciprocal;
            const float value = limited(segmentValue(nodes, count, i, mode, o, t), options);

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
