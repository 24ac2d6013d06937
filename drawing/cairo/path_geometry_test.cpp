/*
 * Exercises path geometries through the factory's public handles. Each test describes figures into
 * a sink, closes it, and checks fill and stroke hit tests and widened bounds against shapes worked
 * out by hand. The figure helper opens a geometry, wraps one figure between beginFigure and
 * endFigure, and expects close to succeed. fills and bounds wrap the queries and expect them to
 * return 0. Cases cover the direction, size and grown radii of arcs, quadratic and cubic curves,
 * fill modes, hollow figures, world transforms, and descriptions that are out of order or hold a
 * NaN.
 */
#include "drawing/cairo/path_geometry.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "sdk/drawing_holders.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VexaDrawing_API;

namespace
{

class PathGeometry : public ::testing::Test
{
protected:
    // The test fonts are set up once for the whole suite.
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    // A geometry of one figure from (x, y), described by `describe`, closed or open.
    template <class Describe>
    PathGeometryHandle figure(MP1_POINT start, Describe describe, int32_t end = MP1_FIGURE_END_CLOSED,
                              int32_t begin = MP1_FIGURE_BEGIN_FILLED)
    {
        // Each call makes a new geometry from the fixture's factory, because a geometry can be
        // opened only once.
        PathGeometryHandle geometry = FactoryHandle(&factory).createPathGeometry();
        ApiHandle<IMpGeometrySink> sink = geometry.open();
        sink->beginFigure(start, begin);
        describe(sink.get());
        sink->endFigure(end);
        EXPECT_EQ(0, sink->close());
        return geometry;
    }

    bool fills(IMpPathGeometry* g, float x, float y, const MP1_MATRIX_3X2* transform = nullptr)
    {
        bool hit = false;
        EXPECT_EQ(0, g->fillContainsPoint({x, y}, transform, &hit));
        return hit;
    }

    MP1_RECT bounds(IMpPathGeometry* g, float width, const MP1_MATRIX_3X2* transform = nullptr)
    {
        MP1_RECT r{};
        // A null stroke style asks for the default stroke.
        EXPECT_EQ(0, g->getWidenedBounds(width, nullptr, transform, &r));
        return r;
    }

    // Each test gets a fresh factory.
    vexa::drawing::Factory factory;
};

void expectRect(const MP1_RECT& expected, const MP1_RECT& actual, float tolerance)
{
    EXPECT_NEAR(expected.left, actual.left, tolerance);
    EXPECT_NEAR(expected.top, actual.top, tolerance);
    EXPECT_NEAR(expected.right, actual.right, tolerance);
    EXPECT_NEAR(expected.bottom, actual.bottom, tolerance);
}

// The chord from (0, 10) to (20, 10) equals the diameter, so each radius-10 arc is an exact half
// circle about (10, 10).
TEST_F(PathGeometry, TwoHalfArcsMakeACircle)
{
    auto circle = figure({0, 10},
                         [](IMpGeometrySink* s)
                         {
                             const MP1_ARC_SEGMENT down{
                                 {20, 10}, {10, 10}, 0, MP1_SWEEP_DIRECTION_CLOCKWISE, MP1_ARC_SIZE_SMALL};
                             const MP1_ARC_SEGMENT back{
                                 {0, 10}, {10, 10}, 0, MP1_SWEEP_DIRECTION_CLOCKWISE, MP1_ARC_SIZE_SMALL};
                             s->addArc(&down);
                             s->addArc(&back);
                         });
    EXPECT_TRUE(fills(circle.get(), 10, 10));
    // (10, 1) lies just inside the top of the circle, which the first clockwise arc passes
    // through.
    EXPECT_TRUE(fills(circle.get(), 10, 1));
    EXPECT_FALSE(fills(circle.get(), 1, 1)); // outside, in the bounding box's corner
    expectRect({0, 0, 20, 20}, bounds(circle.get(), 0.0f), 0.01f);
    // A width of 2 adds half the width, 1 unit, on every side.
    expectRect({-1, -1, 21, 21}, bounds(circle.get(), 2.0f), 0.05f);
}

TEST_F(PathGeometry, ArcsSweepTheStatedWayAndSize)
{
    struct Case
    {
        int32_t sweep;
        int32_t size;
        MP1_RECT bounds;
    };
    // From (0, 0) to (20, 0) on a circle of radius 10 (the small arcs) or of the radius that makes
    // the large arc reach round (radius 10: both halves are equal, so use 14.142 for a clear
    // difference: centre 10 below or above the chord).
    const Case cases[] = {
        {MP1_SWEEP_DIRECTION_CLOCKWISE, MP1_ARC_SIZE_SMALL, {0, -10, 20, 0}},
        {MP1_SWEEP_DIRECTION_COUNTER_CLOCKWISE, MP1_ARC_SIZE_SMALL, {0, 0, 20, 10}},
    };
    for (const Case& c : cases)
    {
        auto arc = figure(
            {0, 0},
            [&](IMpGeometrySink* s)
            {
                const MP1_ARC_SEGMENT a{{20, 0}, {10, 10}, 0, c.sweep, c.size};
                s->addArc(&a);
            },
            MP1_FIGURE_END_OPEN);
        expectRect(c.bounds, bounds(arc.get(), 0.0f), 0.01f);
    }
    // A large arc of radius 14.142 bulges past the centre: the centre (10, 10) lies on the chord's
    // lower side for the clockwise small arc, so the large clockwise arc goes round below.
    auto large = figure(
        {0, 0},
        [](IMpGeometrySink* s)
        {
            const MP1_ARC_SEGMENT a{
                {20, 0}, {14.142136f, 14.142136f}, 0, MP1_SWEEP_DIRECTION_CLOCKWISE, MP1_ARC_SIZE_LARGE};
            s->addArc(&a);
        },
        MP1_FIGURE_END_OPEN);
    // The expected values put the centre at (10, -10): top at -10 - 14.142 and left at 10 -
    // 14.142.
    const MP1_RECT b = bounds(large.get(), 0.0f);
    EXPECT_NEAR(-10.0f - 14.142136f, b.top, 0.05f);
    EXPECT_NEAR(10.0f - 14.142136f, b.left, 0.05f);

    // Radii too small to reach grow until they do: a half circle over the chord.
    auto grown = figure(
        {0, 0},
        [](IMpGeometrySink* s)
        {
            // A radius of 1 across a chord of 20 gives lambda 100, so the radii grow to 10: a half
            // circle.
            const MP1_ARC_SEGMENT a{{20, 0}, {1, 1}, 0, MP1_SWEEP_DIRECTION_CLOCKWISE, MP1_ARC_SIZE_SMALL};
            s->addArc(&a);
        },
        MP1_FIGURE_END_OPEN);
    expectRect({0, -10, 20, 0}, bounds(grown.get(), 0.0f), 0.01f);
}

TEST_F(PathGeometry, QuadraticsAndBeziersReplayTheirCurves)
{
    // The quadratic from (0, 0) through control (10, 20) to (20, 0) peaks at y = 10.
    auto quad = figure({0, 0},
                       [](IMpGeometrySink* s)
                       {
                           // At t = 0.5 the curve's height is 2·0.5·0.5·20 = 10, half the
                           // control's height, and the bounds follow the curve rather than the
                           // control.
                           const MP1_QUADRATIC_BEZIER_SEGMENT q{{10, 20}, {20, 0}};
                           s->addQuadraticBeziers(&q, 1);
                       });
    expectRect({0, 0, 20, 10}, bounds(quad.get(), 0.0f), 0.01f);
    EXPECT_TRUE(fills(quad.get(), 10, 9));
    EXPECT_FALSE(fills(quad.get(), 10, 11));

    auto cubic = figure({0, 0},
                        [](IMpGeometrySink* s)
                        {
                            // Its height is 60·t·(1 - t), which peaks at 15 when t = 0.5.
                            const MP1_BEZIER_SEGMENT b{{0, 20}, {20, 20}, {20, 0}};
                            s->addBezier(&b);
                        });
    expectRect({0, 0, 20, 15}, bounds(cubic.get(), 0.0f), 0.01f);
}

TEST_F(PathGeometry, FillModesAndHollowFigures)
{
    // Two nested squares drawn the same way round: a hole with alternate filling, none with winding.
    auto nested = [&](int32_t mode)
    {
        PathGeometryHandle g = FactoryHandle(&factory).createPathGeometry();
        ApiHandle<IMpGeometrySink> sink = g.open();
        sink->setFillMode(mode);
        for (float inset : {0.0f, 5.0f})
        {
            // Both squares run the same way round. The inner one spans 5..15.
            const MP1_POINT corners[] = {{20 - inset, inset}, {20 - inset, 20 - inset}, {inset, 20 - inset}};
            sink->beginFigure({inset, inset}, MP1_FIGURE_BEGIN_FILLED);
            sink->addLines(corners, 3);
            sink->endFigure(MP1_FIGURE_END_CLOSED);
        }
        EXPECT_EQ(0, sink->close());
        return g;
    };
    // A ray from (10, 10) crosses both squares: two crossings make it even, so alternate leaves a
    // hole, while winding counts 2 and fills it.
    EXPECT_FALSE(fills(nested(MP1_FILL_MODE_ALTERNATE).get(), 10, 10));
    EXPECT_TRUE(fills(nested(MP1_FILL_MODE_WINDING).get(), 10, 10));
    // (2, 10) lies between the squares and is crossed once, so it fills.
    EXPECT_TRUE(fills(nested(MP1_FILL_MODE_ALTERNATE).get(), 2, 10));

    auto hollow = figure(
        {0, 0},
        [](IMpGeometrySink* s) {
            // The triangle (0, 0), (10, 0), (10, 10) contains (8, 2), but a hollow figure is
            // skipped for fills.
            s->addLine({10, 0}), s->addLine({10, 10});
        },
        MP1_FIGURE_END_CLOSED, MP1_FIGURE_BEGIN_HOLLOW);
    EXPECT_FALSE(fills(hollow.get(), 8, 2));
    bool onStroke = false;
    // (10, 5) lies on the edge x = 10, within the stroke's half width of 1.
    hollow->strokeContainsPoint({10, 5}, 2.0f, nullptr, nullptr, &onStroke);
    EXPECT_TRUE(onStroke);
}

TEST_F(PathGeometry, HitTestsAndBoundsFollowTheWorldTransform)
{
    auto square = figure({0, 0},
                         [](IMpGeometrySink* s)
                         {
                             const MP1_POINT p[] = {{10, 0}, {10, 10}, {0, 10}};
                             s->addLines(p, 3);
                         });
    // The transform scales by 2 and then moves x by 100, mapping the square to 100..120 by 0..20.
    const MP1_MATRIX_3X2 scaleAndMove{2, 0, 0, 2, 100, 0};
    EXPECT_TRUE(fills(square.get(), 115, 15, &scaleAndMove));
    EXPECT_FALSE(fills(square.get(), 5, 5, &scaleAndMove));
    // A width of 1 gives 0.5 in user space, which the transform scales to 1 device unit on each
    // side.
    expectRect({99, -1, 121, 21}, bounds(square.get(), 1.0f, &scaleAndMove), 0.05f);

    bool hit = true;
    // Without a transform, the square's centre is 5 units from every edge, well beyond half of a
    // width of 1.
    square->strokeContainsPoint({5, 5}, 1.0f, nullptr, nullptr, &hit);
    EXPECT_FALSE(hit);
    // 10.4 is 0.4 from the edge x = 10, inside the half width of 0.5.
    square->strokeContainsPoint({10.4f, 5}, 1.0f, nullptr, nullptr, &hit);
    EXPECT_TRUE(hit);

    // A transform that collapses everything hits nothing.
    const MP1_MATRIX_3X2 flat{0, 0, 0, 0, 0, 0};
    // The all-zero matrix cannot be inverted, so scratchContext yields null.
    EXPECT_FALSE(fills(square.get(), 0, 0, &flat));
}

TEST_F(PathGeometry, DescriptionsOutOfOrderFailAndDrawNothing)
{
    PathGeometryHandle g = FactoryHandle(&factory).createPathGeometry();
    ApiHandle<IMpGeometrySink> sink = g.open();
    IMpGeometrySink* again = nullptr;
    EXPECT_EQ(-1, g->open(&again)); // one description per geometry
    EXPECT_EQ(nullptr, again);
    // A segment outside any figure marks the description failed.
    sink->addLine({1, 1}); // outside a figure
    EXPECT_EQ(-1, sink->close());
    // A second close also fails.
    EXPECT_EQ(-1, sink->close());
    EXPECT_FALSE(static_cast<vexa::drawing::Geometry*>(g.get())->ready());

    PathGeometryHandle open = FactoryHandle(&factory).createPathGeometry();
    ApiHandle<IMpGeometrySink> unfinished = open.open();
    unfinished->beginFigure({0, 0}, MP1_FIGURE_BEGIN_FILLED);
    unfinished->addLine({10, 10});
    EXPECT_EQ(-1, unfinished->close()); // the figure was never ended
    // The failed geometry stays unready, so the fill query reports no hit.
    EXPECT_FALSE(fills(open.get(), 1, 1));

    PathGeometryHandle undefined = FactoryHandle(&factory).createPathGeometry();
    ApiHandle<IMpGeometrySink> nanSink = undefined.open();
    nanSink->beginFigure({0, 0}, MP1_FIGURE_BEGIN_FILLED);
    // A NaN rotation makes the centre and the sweep NaN, so the arc's single piece has non-finite
    // points and curveTo marks the failure.
    const MP1_ARC_SEGMENT tilted{{10, 10}, {5, 5}, std::numeric_limits<float>::quiet_NaN(), 0, 0};
    nanSink->addArc(&tilted);
    nanSink->endFigure(MP1_FIGURE_END_CLOSED);
    EXPECT_EQ(-1, nanSink->close());
    EXPECT_FALSE(static_cast<vexa::drawing::Geometry*>(undefined.get())->ready());
}

} // namespace
