/*
 * Computes how cables are drawn: cubic Bézier control points through a polyline, the position and
 * direction of an arrow halfway along a curved or straight cable, the arrow's head triangle, a
 * patch cable's sag, colours by datatype and highlight, and pointer tests by distance.
 * CurveControlPoints yields 3n−2 points in which consecutive cubic segments share their end
 * points, and this is the layout that CubicPoint and CurveArrow read.
 */
#include "editor/cables/cable_geometry.h"

#include "sdk/colour_tables.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Tessorin2
{
namespace
{

MP1_POINT sub(MP1_POINT a, MP1_POINT b)
{
    return {a.x - b.x, a.y - b.y};
}

double length(MP1_POINT a, MP1_POINT b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

float squaredDistance(MP1_POINT a, MP1_POINT b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

MP1_POINT normalised(MP1_POINT v)
{
    const float n = std::hypot(v.x, v.y);
    if (!(n > 0.0f) || !std::isfinite(n))
        return {0.0f, 0.0f};
    return {v.x / n, v.y / n};
}

} // namespace

std::vector<MP1_POINT> CurveControlPoints(const std::vector<MP1_POINT>& p)
{
    const size_t n = p.size();
    if (n < 2)
        return p;
    // Input points take every third slot and the two slots between them hold control points. For
    // example, 3 points fill slots 0..6 as 2 segments.
    std::vector<MP1_POINT> b(3 * n - 2);
    for (size_t i = 0; i < n; ++i)
        b[3 * i] = p[i];

    // Each interior point's handles lie along p[i-1]→p[i+1], and each handle is a third of that
    // span scaled by its own neighbour's share of d1+d2 (at least 1). For example,
    // (0,0),(10,0),(20,0) puts handles at (6.67,0) and (13.33,0).
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double d1 = length(p[i], p[i - 1]);
        const double d2 = length(p[i], p[i + 1]);
        const double s = std::max(d1 + d2, 1.0);
        const double tx = double(p[i + 1].x) - p[i - 1].x;
        const double ty = double(p[i + 1].y) - p[i - 1].y;
        b[3 * i - 1] = {float(p[i].x - tx * d1 / 3.0 / s), float(p[i].y - ty * d1 / 3.0 / s)};
        b[3 * i + 1] = {float(p[i].x + tx * d2 / 3.0 / s), float(p[i].y + ty * d2 / 3.0 / s)};
    }

    // The ends: a phantom point mirrored through the end (across the vertical when the curve runs
    // left to right there, so that it leaves and enters horizontally; through the point otherwise).
    {
        const MP1_POINT p0 = p[0];
        const MP1_POINT p1 = p[1];
        // When p0.x <= p1.x, p1−q is horizontal, so b[1] is level with p0. For example, p0=(0,0)
        // and p1=(30,10) give q=(-30,10), scale 1/6 and b[1]=(10,0).
        const MP1_POINT q{2 * p0.x - p1.x, p0.x <= p1.x ? p1.y : 2 * p0.y - p1.y};
        const double d1 = length(p0, q);
        const double d2 = length(p0, p1);
        const double scale = (1.0 / 3.0) * d2 / std::max(d1 + d2, 1.0);
        b[1] = {float(p0.x + (double(p1.x) - q.x) * scale), float(p0.y + (double(p1.y) - q.y) * scale)};
    }
    {
        const MP1_POINT last = p[n - 1];
        const MP1_POINT prev = p[n - 2];
        // This mirrors the start: b[3n-4] is the control point just before the last point, and
        // here it is computed in float.
        const MP1_POINT r{2 * last.x - prev.x, prev.x <= last.x ? prev.y : 2 * last.y - prev.y};
        const float d1 = static_cast<float>(length(last, prev));
        const float d2 = static_cast<float>(length(last, r));
        const float scale = d1 * 0.33333334f / std::max(d1 + d2, 1.0f);
        b[3 * n - 4] = {last.x - (r.x - prev.x) * scale, last.y - (r.y - prev.y) * scale};
    }
    return b;
}

MP1_POINT CubicPoint(const MP1_POINT* s, float t)
{
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * s[0].x + b * s[1].x + c * s[2].x + d * s[3].x,
            a * s[0].y + b * s[1].y + c * s[2].y + d * s[3].y};
}

CableArrow CurveArrow(const std::vector<MP1_POINT>& bezier)
{
    // With fewer than 4 points there is no segment, so the result is the first point (or the
    // origin) with a zero direction.
    const size_t segments = bezier.size() < 4 ? 0 : (bezier.size() - 1) / 3;
    if (segments == 0)
        return {bezier.empty() ? MP1_POINT{} : bezier.front(), {0.0f, 0.0f}};
    const size_t mid = segments / 2;
    // An even segment count puts the middle on a shared end point. For example, 7 points give b[3]
    // with direction b[4]−b[2].
    if (segments % 2 == 0)
        return {bezier[3 * mid], normalised(sub(bezier[3 * mid + 1], bezier[3 * mid - 1]))};

    const MP1_POINT* s = &bezier[3 * mid];
    const MP1_POINT d01 = sub(s[1], s[0]), d12 = sub(s[2], s[1]), d23 = sub(s[3], s[2]);
    // This is the cubic's derivative at t=0.5, 3·(¼d01 + ½d12 + ¼d23). Only its direction matters.
    const MP1_POINT derivative{0.75f * d01.x + 1.5f * d12.x + 0.75f * d23.x,
                               0.75f * d01.y + 1.5f * d12.y + 0.75f * d23.y};
    return {CubicPoint(s, 0.5f), normalised(derivative)};
}

CableArrow StraightArrow(const std::vector<MP1_POINT>& points)
{
    if (points.size() < 2)
        return {points.empty() ? MP1_POINT{} : points.front(), {0.0f, 0.0f}};
    // Picks the polyline segment k→k+1 near the middle. For example, 2 points give k=0 and 5
    // points give k=1.
    const size_t k = ((points.size() + 1) / 2) / 2;
    const MP1_POINT a = points[k];
    const MP1_POINT b = points[k + 1];
    return {{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, normalised(sub(b, a))};
}

void ArrowHeadPoints(MP1_POINT tip, MP1_POINT back, MP1_POINT out[3])
{
    // `back` is the unit direction from the tip towards the base. The two corners spread half the
    // width either side, along its perpendicular (−back.y, back.x).
    const MP1_POINT base{tip.x + kArrowLength * back.x, tip.y + kArrowLength * back.y};
    const float h = kArrowWidth * 0.5f;
    out[0] = {base.x - h * back.y, base.y + h * back.x};
    out[1] = tip;
    out[2] = {base.x + h * back.y, base.y - h * back.x};
}

void PatchCableSag(MP1_POINT from, MP1_POINT to, MP1_POINT out[4])
{
    out[0] = from;
    // Both control points sit 20 units further along y than their ends.
    out[1] = {from.x, from.y + 20.0f};
    out[2] = {to.x, to.y + 20.0f};
    out[3] = to;
}

SrgbColour DatatypeColour(int32_t datatype)
{
    static constexpr SrgbColour table[] = {
        {0, 255, 0},   {255, 0, 0},     {255, 255, 0}, {0, 255, 255}, {0, 0, 0},     {0, 0, 255},
        {0, 255, 255}, {255, 255, 255}, {255, 128, 0}, {245, 130, 0}, {255, 0, 255}, {255, 255, 255},
    };
    constexpr int32_t count = static_cast<int32_t>(std::size(table));
    // Negative or too-large datatypes fall back to the last entry.
    return table[datatype >= 0 && datatype < count ? datatype : count - 1];
}

MP1_COLOR LineColour(int32_t datatype, int32_t highlightFlags, bool endDragged)
{
    using VexaDrawing_API::colourFromSrgb;
    // Priority is a dragged end first, then highlight bit 1, then bit 2, then the datatype colour.
    // That colour is scaled in linear values by 0.8 for datatype 2 and 0.5 otherwise, with alpha
    // 0.9.
    if (endDragged)
        return colourFromSrgb(255, 165, 0);
    if (highlightFlags & 1)
        return colourFromSrgb(255, 0, 0);
    if (highlightFlags & 2)
        return colourFromSrgb(0, 255, 0);
    const SrgbColour c = DatatypeColour(datatype);
    const float scale = datatype == 2 ? 0.8f : 0.5f;
    const MP1_COLOR linear = colourFromSrgb(c.r, c.g, c.b, 0.9f);
    return {linear.r * scale, linear.g * scale, linear.b * scale, 0.9f};
}

PatchCableHover PatchCableHoverAt(const MP1_RECT& bounds, MP1_POINT from, MP1_POINT to, MP1_POINT point,
                                  const std::function<bool(float, MP1_POINT)>& strokeContains)
{
    PatchCableHover result{false, kPatchCableBaseOpacity};
    // A box grown by 9 units is checked before the costlier stroke tests. Points within the
    // 18-unit stroke get opacity 1 within 20 units of an end (400 = 20²) and 0.1 elsewhere, but
    // count as a hit only within 7 units.
    const bool nearBounds = point.x >= bounds.left - 9.0f && point.x < bounds.right + 9.0f &&
                            point.y >= bounds.top - 9.0f && point.y < bounds.bottom + 9.0f;
    if (nearBounds && strokeContains(18.0f, point))
    {
        result.hit = strokeContains(7.0f, point);
        const bool nearEnd = squaredDistance(point, from) < 400.0f || squaredDistance(point, to) < 400.0f;
        result.opacity = nearEnd ? 1.0f : 0.1f;
    }
    return result;
}

bool DropsOnRelease(MP1_POINT from, MP1_POINT to)
{
    // A release counts as a drop once the ends differ by 6 units or more on either axis.
    return std::fabs(from.x - to.x) >= 6.0f || std::fabs(from.y - to.y) >= 6.0f;
}

bool NearCableEnd(MP1_POINT from, MP1_POINT to, MP1_POINT point)
{
    // The point must be less than 10 units (100 = 10²) from either end.
    return squaredDistance(point, from) < 100.0f || squaredDistance(point, to) < 100.0f;
}

} // namespace Tessorin2
