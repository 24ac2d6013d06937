/*
 * Turns a module's pin rows into outline bands, then traces the box outline from those bands into
 * a geometry sink, and also builds the two names texts. outlineRows gives one 12-high band per row
 * and at most one GFX band, always at the end. describeStructOutline walks down the left edge and
 * then back up the right edge as a single figure, so the right-side walk starts where the
 * left-side walk stopped. Inputs bulge on the left and every other direction bulges on the right;
 * the GFX band keeps straight sides.
 */
#include "editor/structure/struct_box_outline.h"

namespace Tessorin2
{

namespace
{

using VexaDrawing_API::IMpGeometrySink;

// The box's edges sit half a unit inside the pin dots' columns so that a 1-unit stroke is sharp.
constexpr float kEdgeInset = 6.5f;
// Radius of the rounded corners, and also of each bump, whose circle is centred on the edge at the
// row's middle.
constexpr float kCorner = 6.0f;
// A quarter circle of radius 6 as one cubic bezier: its control points lie this far from the ends.
constexpr float kCornerHandle = 3.3107038f;
constexpr float kCornerControl = 2.6892962f; // kCorner - kCornerHandle
constexpr float kCornerFar = 9.3107038f;     // kCorner + kCornerHandle
// sqrt(11): where the bump circle of radius 6 about the row's middle meets y + 1 and y + 11.
constexpr float kBump = 3.3166249f;
// Radius of the fillet that joins two neighbouring bumps, and the straight length kept beside a
// bump where it meets a straight stretch.
constexpr float kFillet = 1.2f;

// How a band looks on one side: bulging, straight with rounded end corners, or straight with the
// GFX band's square corners.
enum class Side
{
    bump,
    edge,
    gfx,
};

Side leftSide(const OutlineRow& band)
{
    if (band.direction == kGfxRow)
        return Side::gfx;
    return band.direction == 0 ? Side::bump : Side::edge;
}

Side rightSide(const OutlineRow& band)
{
    if (band.direction == kGfxRow)
        return Side::gfx;
    return band.direction == 0 ? Side::edge : Side::bump;
}

bool isInput(const OutlineRow& band)
{
    return band.direction == 0;
}

void arc(IMpGeometrySink& sink, MP1_POINT to, float radius, int32_t sweep)
{
    const MP1_ARC_SEGMENT segment{to, {radius, radius}, 0.0f, sweep, MP1_ARC_SIZE_SMALL};
    sink.addArc(&segment);
}

void bezier(IMpGeometrySink& sink, MP1_POINT c1, MP1_POINT c2, MP1_POINT to)
{
    const MP1_BEZIER_SEGMENT segment{c1, c2, to};
    sink.addBezier(&segment);
}

void describeLeftSide(IMpGeometrySink& sink, const std::vector<OutlineRow>& bands, float right)
{
    constexpr float l = kEdgeInset;
    const float topCornerEnd = l + kCorner;
    const float topCornerControl = topCornerEnd - kCornerHandle;
    float y = 0.0f;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const OutlineRow& band = bands[i];
        const Side side = leftSide(band);
        const bool last = i + 1 == bands.size();
        const float h = band.height;
        // The first band sets the top-left corner: a straight edge gets a rounded corner from
        // (12.5, 0) to (6.5, 6), while a bump or GFX band starts square.
        if (i == 0)
        {
            if (side == Side::edge)
            {
                sink.beginFigure({topCornerEnd, 0.0f}, MP1_FIGURE_BEGIN_FILLED);
                bezier(sink, {topCornerControl, 0.0f}, {l, kCornerControl}, {l, kCorner});
            }
            else
                sink.beginFigure({l, 0.0f}, MP1_FIGURE_BEGIN_FILLED);
        }
        if (side == Side::bump)
        {
            if (i > 0)
            {
                // After a straight stretch, the edge runs to 1.2 above the band and then to the
                // bump's start. For a band at y = 24 that is (6.5, 22.8) and then (3.18, 25).
                if (leftSide(bands[i - 1]) == Side::bump)
                    arc(sink, {l - kBump, y + 1.0f}, kFillet, MP1_SWEEP_DIRECTION_CLOCKWISE);
                else
                {
                    sink.addLine({l, y - kFillet});
                    sink.addLine({l - kBump, y + 1.0f});
                }
            }
            // The bump follows the radius-6 circle about (6.5, y + 6) from y + 1 to y + 11, or,
            // for the last band, down to (6.5, y + 12).
            const MP1_POINT end = last ? MP1_POINT{l, y + h} : MP1_POINT{l - kBump, y + 11.0f};
            arc(sink, end, kCorner, MP1_SWEEP_DIRECTION_COUNTER_CLOCKWISE);
        }
        else
        {
            if (i > 0 && leftSide(bands[i - 1]) == Side::bump)
                sink.addLine({l, y + kFillet});
            if (last)
            {
                if (side == Side::gfx)
                    sink.addLine({l, y + h});
                else
                {
                    sink.addLine({l, y + kCorner});
                    bezier(sink, {l, y + kCornerFar}, {topCornerControl, y + 12.0f},
                           {topCornerEnd, y + 12.0f});
                }
            }
        }
        // The bottom edge stops 6 short of the right side only when the last band is an input,
        // which leaves room for its rounded corner. Bands before the last are 12-high pin rows.
        if (last)
            sink.addLine({isInput(band) ? right - kCorner : right, y + h});
        else
            y += kPinRowHeight;
    }
}

// Walks bottom up from where describeLeftSide ended; y starts at the full height and moves to each
// band's top.
void describeRightSide(IMpGeometrySink& sink, const std::vector<OutlineRow>& bands, float right)
{
    const float r = right;
    float y = 0.0f;
    for (const OutlineRow& band : bands)
        y += band.height;
    for (size_t i = bands.size(); i-- > 0;)
    {
        const OutlineRow& band = bands[i];
        const Side side = rightSide(band);
        const bool first = i == 0;
        const bool last = i + 1 == bands.size();
        const float h = band.height;
        y -= h;
        if (side == Side::bump)
        {
            if (!last)
            {
                if (rightSide(bands[i + 1]) == Side::bump)
                    arc(sink, {r + kBump, y + h - 1.0f}, kFillet, MP1_SWEEP_DIRECTION_CLOCKWISE);
                else
                {
                    sink.addLine({r, y + h + kFillet});
                    sink.addLine({r + kBump, y + h - 1.0f});
                }
            }
            const MP1_POINT end = first ? MP1_POINT{r, y} : MP1_POINT{r + kBump, y + 1.0f};
            arc(sink, end, kCorner, MP1_SWEEP_DIRECTION_COUNTER_CLOCKWISE);
            continue;
        }
        // Only an input last band gets a rounded bottom-right corner; a GFX or output last band
        // met the bottom edge square.
        if (last && isInput(band))
            bezier(sink, {r - kCornerControl, y + h}, {r, y + kCornerFar}, {r, y + kCorner});
        if (!last && rightSide(bands[i + 1]) == Side::bump)
            sink.addLine({r, y + h - kFillet});
        if (first)
        {
            if (side == Side::gfx)
                sink.addLine({r, y});
            else
            {
                sink.addLine({r, y + kCorner});
                bezier(sink, {r, kCornerControl + y}, {r - kCornerControl, y}, {r - kCorner, y});
            }
        }
    }
}

} // namespace

// An empty list with no GUI part still gets a 12-high GFX band. With rows and guiHeight 0 there is
// no GFX band, so the last band is a pin row.
std::vector<OutlineRow> outlineRows(const std::vector<StructPinRow>& rows, float guiHeight)
{
    std::vector<OutlineRow> bands;
    bands.reserve(rows.size() + 1);
    for (const StructPinRow& row : rows)
        bands.push_back({row.direction, kPinRowHeight});
    float gfx = guiHeight;
    if (rows.empty() && gfx == 0.0f)
        gfx = kPinRowHeight;
    if (rows.empty() || gfx != 0.0f)
        bands.push_back({kGfxRow, gfx});
    return bands;
}

// The left walk opens the figure and ends at the bottom right, where the right walk continues;
// empty bands draw nothing.
void describeStructOutline(IMpGeometrySink& sink, const std::vector<OutlineRow>& bands, float width)
{
    if (bands.empty())
        return;
    const float right = width - kEdgeInset;
    describeLeftSide(sink, bands, right);
    describeRightSide(sink, bands, right);
    sink.endFigure(MP1_FIGURE_END_CLOSED);
}

// Every row after the first starts a new line in both texts, so line i of each text belongs to row
// i.
StructNames structNames(const std::vector<StructPinRow>& rows)
{
    StructNames names;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i > 0)
        {
            names.inputs += '\n';
            names.outputs += '\n';
        }
        (rows[i].direction == 0 ? names.inputs : names.outputs) += rows[i].name;
    }
    return names;
}

} // namespace Tessorin2
