/*
 * Checks the cable geometry rules against worked numbers: the bezier control points of the smooth
 * curve, where arrows sit on curved and straight lines, arrow head corners, datatype and line
 * colours, the hover bands of a sagging patch cable, and the release and right-press distance
 * rules. The hover fixture answers the stroke question itself by sampling the sagged bezier at
 * 4001 points and comparing the nearest distance with half the stroke width.
 */
#include "editor/cables/cable_geometry.h"

#include "sdk/colour_tables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Tessorin2;

namespace
{

// Both axes use the same tolerance; 0.01 by default, tighter where directions are unit vectors.
void expectPoint(MP1_POINT actual, float x, float y, float tolerance = 0.01f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

} // namespace

TEST(CableGeometry, CurveWithoutNodesLeavesAndEntersHorizontallyLeftToRight)
{
    const auto b = CurveControlPoints({{0, 0}, {100, 50}});
    ASSERT_EQ(b.size(), 4u);
    expectPoint(b[0], 0, 0);
    // 33.333 is 100/3 at y 0 and 66.667 is 200/3 at y 50, so the curve leaves (0, 0) and enters
    // (100, 50) horizontally.
    expectPoint(b[1], 33.333f, 0);
    expectPoint(b[2], 66.667f, 50);
    expectPoint(b[3], 100, 50);
}

TEST(CableGeometry, CurveRunningRightToLeftMirrorsThroughTheEnds)
{
    // The phantom points are point reflections, so a two-point curve is the straight line.
    const auto b = CurveControlPoints({{100, 50}, {0, 0}});
    // Both control points lie on the straight line at thirds: (100 - 100/3, 50 - 50/3) = (66.667,
    // 33.333).
    ASSERT_EQ(b.size(), 4u);
    expectPoint(b[1], 66.667f, 33.333f);
    expectPoint(b[2], 33.333f, 16.667f);
}

TEST(CableGeometry, InteriorControlPointsFollowTheNeighbours)
{
    const auto b = CurveControlPoints({{0, 0}, {100, 0}, {200, 100}});
    ASSERT_EQ(b.size(), 7u);
    expectPoint(b[3], 100, 0);
    // Tangent (200, 100), split by the distances to the neighbours (100 and 141.42).
    const float s = 100.0f + std::sqrt(20000.0f);
    // Worked: 200 * 100 / 3 / 241.42 = 27.6 and 100 * 100 / 3 / 241.42 = 13.8, so b[2] is about
    // (72.4, -13.8); b[4] is about (139.1, 19.5).
    expectPoint(b[2], 100 - 200 * 100 / 3.0f / s, -100 * 100 / 3.0f / s);
    expectPoint(b[4], 100 + 200 * std::sqrt(20000.0f) / 3.0f / s, 100 * std::sqrt(20000.0f) / 3.0f / s);
    // Coincident points keep finite control points.
    for (const MP1_POINT& p : CurveControlPoints({{5, 5}, {5, 5}, {5, 5}}))
        expectPoint(p, 5, 5);
}

TEST(CableGeometry, CurveArrowSitsHalfWayOnOneSegmentAndOnTheMiddleNodeOfTwo)
{
    const auto one = CurveControlPoints({{0, 0}, {100, 50}});
    // One segment (s = 1, odd) puts the arrow half way along segment 0: at t = 0.5 the bezier
    // gives x = 0.375 * 33.33 + 0.375 * 66.67 + 0.125 * 100 = 50 and y = 0.375 * 50 + 0.125 * 50 =
    // 25.
    const CableArrow a = CurveArrow(one);
    expectPoint(a.point, CubicPoint(one.data(), 0.5f).x, CubicPoint(one.data(), 0.5f).y);
    expectPoint(a.point, 50, 25);
    EXPECT_NEAR(std::hypot(a.direction.x, a.direction.y), 1.0f, 1e-5f);
    EXPECT_GT(a.direction.x, 0);
    EXPECT_GT(a.direction.y, 0);

    const auto two = CurveControlPoints({{0, 0}, {100, 0}, {200, 100}});
    // Two segments (s = 2, even) put the arrow on the junction bezier[3], the middle point,
    // pointing along bezier[2] to bezier[4].
    const CableArrow b = CurveArrow(two);
    expectPoint(b.point, 100, 0);
    const MP1_POINT d{two[4].x - two[2].x, two[4].y - two[2].y};
    const float n = std::hypot(d.x, d.y);
    expectPoint(b.direction, d.x / n, d.y / n, 1e-5f);
}

TEST(CableGeometry, StraightArrowSitsOnTheMiddleSegment)
{
    struct Case
    {
        std::vector<MP1_POINT> points;
        MP1_POINT arrow;
    };
    // k = ((n + 1) / 2) / 2 with n points: n = 2 gives 0, n = 4 gives 1 and n = 5 gives 1, hence
    // the same midpoint for two and three nodes.
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, {5, 0}},
        {{{0, 0}, {10, 0}, {10, 10}, {20, 10}}, {10, 5}},           // two nodes: segment 1-2
        {{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 30}}, {10, 5}}, // three nodes: also 1-2
    };
    for (const Case& c : cases)
    {
        const CableArrow a = StraightArrow(c.points);
        expectPoint(a.point, c.arrow.x, c.arrow.y);
        EXPECT_NEAR(std::hypot(a.direction.x, a.direction.y), 1.0f, 1e-5f);
    }
}

TEST(CableGeometry, ArrowHeadTipLiesOnTheLineAndPointsToTheToEnd)
{
    MP1_POINT head[3];
    // The base centre is tip + back * 8 = (42, 0); the corners sit half the width, 2, either side
    // of it.
    ArrowHeadPoints({50, 0}, {-1, 0}, head); // line runs along +x
    expectPoint(head[0], 42, -2);
    expectPoint(head[1], 50, 0);
    expectPoint(head[2], 42, 2);
}

TEST(CableGeometry, DatatypeColoursAndOutOfRangeCodes)
{
    EXPECT_EQ(DatatypeColour(0).g, 255);
    EXPECT_EQ(DatatypeColour(5).b, 255);
    EXPECT_EQ(DatatypeColour(9).r, 245);
    // Codes 11 and above and every negative code take the last entry, all three components 255.
    for (int32_t code : {11, 12, 255, -1, INT_MIN, INT_MAX})
    {
        const SrgbColour c = DatatypeColour(code);
        EXPECT_EQ(c.r, 255) << code;
        EXPECT_EQ(c.g, 255) << code;
        EXPECT_EQ(c.b, 255) << code;
    }
}

TEST(CableGeometry, LineColourPrecedence)
{
    using VexaDrawing_API::srgbToLinearTable;
    // Flags 3 set both bits; bit 0 (red) wins over bit 1 (green). Flags 2 alone give green.
    const MP1_COLOR red = LineColour(5, 3, false); // highlight flags 3 draw red
    EXPECT_FLOAT_EQ(red.r, 1.0f);
    EXPECT_FLOAT_EQ(red.g, 0.0f);
    EXPECT_FLOAT_EQ(red.a, 1.0f);
    EXPECT_FLOAT_EQ(LineColour(5, 2, false).g, 1.0f);
    // A dragged end gives orange even with a highlight bit set; its green is sRGB 165 made linear.
    const MP1_COLOR dragged = LineColour(5, 1, true);
    EXPECT_FLOAT_EQ(dragged.g, srgbToLinearTable[165]);
    // MIDI scales by 0.8, so r 0.8 means the MIDI datatype's red component is 255; code 5 and
    // out-of-range code 99 scale by 0.5.
    const MP1_COLOR midi = LineColour(2, 0, false);
    EXPECT_FLOAT_EQ(midi.r, 0.8f);
    EXPECT_FLOAT_EQ(midi.a, 0.9f);
    EXPECT_FLOAT_EQ(LineColour(5, 0, false).b, 0.5f);
    EXPECT_FLOAT_EQ(LineColour(99, 0, false).r, 0.5f);
}

// A sagging cable from (0, 0) to (400, 0); its stroke is found by sampling the bezier finely.
class PatchCableHoverTest : public ::testing::Test
{
protected:
    // The sag gives (0, 0), (0, 20), (400, 20), (400, 0).
    void SetUp() override { PatchCableSag(from_, to_, sag_); }

    float distanceToCable(MP1_POINT p) const
    {
        float best = 1e30f;
        // 4000 steps along a curve about 400 units long keep samples roughly 0.1 apart, fine
        // enough for the distance bands below.
        for (int32_t i = 0; i <= 4000; ++i)
        {
            const MP1_POINT c = CubicPoint(sag_, i / 4000.0f);
            best = std::min(best, std::hypot(c.x - p.x, c.y - p.y));
        }
        return best;
    }

    PatchCableHover at(MP1_POINT p) const
    {
        return PatchCableHoverAt(bounds_, from_, to_, p,
                                 [this](float width, MP1_POINT q)
                                 { return distanceToCable(q) <= width * 0.5f; });
    }

    MP1_POINT from_{0, 0};
    MP1_POINT to_{400, 0};
    MP1_POINT sag_[4];
    // Encloses the curve's extent, x 0..400 and y 0..15, with 3 units to spare.
    MP1_RECT bounds_{-3, -3, 403, 18};
};

TEST_F(PatchCableHoverTest, HitBandsAndOpacities)
{
    // The lowest point: y = 0.375 * 20 + 0.375 * 20 = 15.
    expectPoint(CubicPoint(sag_, 0.5f), 200, 15);

    const PatchCableHover near = at({200, 18}); // 3 units from the centre line
    EXPECT_TRUE(near.hit);
    EXPECT_FLOAT_EQ(near.opacity, 0.1f);

    const PatchCableHover band = at({200, 23}); // 8 units: fades, not hit
    EXPECT_FALSE(band.hit);
    EXPECT_FLOAT_EQ(band.opacity, 0.1f);

    // A point on the cable 15 units from its from end.
    MP1_POINT onCable{};
    // Walks along the curve until a sample is at least 15 units from the from end at the origin.
    for (int32_t i = 0; i <= 4000; ++i)
    {
        onCable = CubicPoint(sag_, i / 4000.0f);
        if (std::hypot(onCable.x, onCable.y) >= 15.0f)
            break;
    }
    const PatchCableHover end = at(onCable);
    EXPECT_TRUE(end.hit);
    EXPECT_FLOAT_EQ(end.opacity, 1.0f);

    // y 28 is 10 units beyond the bounds' lower edge at 18, so the base opacity is kept.
    const PatchCableHover away = at({200, 28}); // more than 9 units outside the bounds
    EXPECT_FALSE(away.hit);
    EXPECT_FLOAT_EQ(away.opacity, kPatchCableBaseOpacity);
}

TEST(CableGeometry, ReleaseDropsFromSixUnitsAndRightPressesTakeOnlyNearEnds)
{
    // Each axis is checked on its own: (5, 5) apart stays on the pointer though it is 7.07 units
    // away diagonally; 6 in x or in y drops.
    EXPECT_FALSE(DropsOnRelease({10, 10}, {15, 10}));
    EXPECT_FALSE(DropsOnRelease({10, 10}, {15, 15}));
    EXPECT_TRUE(DropsOnRelease({10, 10}, {16, 10}));
    EXPECT_TRUE(DropsOnRelease({10, 10}, {10, 4}));

    // The 10-unit limit is strict: 9.9 counts, 10 does not; (395, 5) is 7.07 from the to end.
    EXPECT_TRUE(NearCableEnd({0, 0}, {400, 0}, {9.9f, 0}));
    EXPECT_TRUE(NearCableEnd({0, 0}, {400, 0}, {395, 5}));
    EXPECT_FALSE(NearCableEnd({0, 0}, {400, 0}, {10, 0}));
    EXPECT_FALSE(NearCableEnd({0, 0}, {400, 0}, {200, 15}));
}
