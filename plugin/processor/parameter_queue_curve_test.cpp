#include "plugin/processor/parameter_queue_curve.h"

#include "vst/host_process_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace parameter_queue_curve_test
{

namespace
{
using namespace vst3;

constexpr int32 kCell = ParameterQueueCurve::kCellSamples;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One line passed on: from `offset`, reaching `value` on its `samples`th sample.
struct Line
{
    int32 offset;
    ParamValue value;
    int32 samples;
};

struct Point
{
    int32 offset;
    ParamValue value;
};

// What the curve passes on for `queue` in a block of `numSamples` starting at stream sample
// `blockStart`, the parameter standing at `start`.
std::vector<Line> passedOn(const std::vector<Point>& queue, int32 numSamples, int64 blockStart, double start)
{
    std::vector<ParamValueQueue::Point> room(queue.size() + 1);
    ParamValueQueue points(room.data(), static_cast<int32>(room.size()));
    int32 index = 0;
    for (const Point& p : queue)
        points.addPoint(p.offset, p.value, index);
    std::vector<Line> passed;
    ParameterQueueCurve::PassLines(points, ParameterQueueCurve::Cells(numSamples, blockStart), start,
                                   [&passed](int32 offset, ParamValue value, int32 samples) {
                                       passed.push_back({offset, value, samples});
                                   });
    return passed;
}

struct CurveCase
{
    const char* name;
    int32 numSamples;
    int64 blockStart;
    double start;
    std::vector<Point> queue;
    std::vector<Line> passed;
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParameterQueueCurveCases : public testing::TestWithParam<CurveCase>
{
};

TEST_P(ParameterQueueCurveCases, PassesTheCurveAsLines)
{
    const CurveCase& c = GetParam();
    const std::vector<Line> passed = passedOn(c.queue, c.numSamples, c.blockStart, c.start);
    ASSERT_EQ(passed.size(), c.passed.size()) << c.name;
    for (size_t i = 0; i < passed.size(); ++i)
    {
        EXPECT_EQ(passed[i].offset, c.passed[i].offset) << c.name << ", line " << i;
        EXPECT_NEAR(passed[i].value, c.passed[i].value, 1e-12) << c.name << ", line " << i;
        EXPECT_EQ(passed[i].samples, c.passed[i].samples) << c.name << ", line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, ParameterQueueCurveCases,
    testing::Values(
        CurveCase{"Empty", 512, 0, 0.3, {}, {}},
        // A ramp over several blocks, one point at each block's end: one line over the block.
        CurveCase{"OnePointAtTheBlocksEnd", 256, 0, 0.0, {{255, 1.0}}, {{0, 1.0, 256}}},
        // A point on every cell's end of a straight ramp: still one line.
        CurveCase{"PointsOnAStraightRamp",
                  128,
                  0,
                  0.0,
                  {{31, 0.25}, {63, 0.5}, {95, 0.75}, {127, 1.0}},
                  {{0, 1.0, 128}}},
        // A bend: a line up to it and one after it.
        CurveCase{"ABend", 128, 0, 0.0, {{63, 0.5}, {127, 0.0}}, {{0, 0.5, 64}, {64, 0.0, 64}}},
        // A point that holds: the line reaches it on its sample.
        CurveCase{"OnePointAtTheFirstSample", 256, 0, 0.0, {{0, 1.0}}, {{0, 1.0, 1}}},
        CurveCase{"OnePointInsideTheBlock", 256, 0, 0.0, {{100, 1.0}}, {{0, 1.0, 101}}},
        // A jump: the old value and the new one on adjacent samples lands on its sample.
        CurveCase{"JumpOnTwoAdjacentSamples", 1024, 0, 0.25, {{599, 0.25}, {600, 0.75}}, {{600, 0.75, 1}}},
        // A step pattern: the old value at the block's start and on the sample before the new
        // one, the new one again at the block's end.
        CurveCase{"StepPatternLandsOnItsSample",
                  1024,
                  0,
                  1.0,
                  {{0, 1.0}, {299, 1.0}, {300, 0.0}, {1023, 0.0}},
                  {{300, 0.0, 1}}},
        // Within one cell only the last stretch held still counts: a line from its end.
        CurveCase{
            "HeldStillBeforeAJump", 64, 0, 0.5, {{3, 0.75}, {5, 0.5}, {6, 0.5}, {7, 1.0}}, {{7, 1.0, 1}}},
        // Held still at another value than the one passed last: the line starts at the cell.
        CurveCase{"HeldStillElsewhere", 64, 0, 0.5, {{3, 0.75}, {6, 0.75}, {7, 1.0}}, {{0, 1.0, 8}}},
        // Cells are counted from the stream's first sample: a block starting inside a cell has a
        // short first one, and a straight line spans it too.
        CurveCase{"CellsOfTheStream", 96, 1000, 0.0, {{95, 0.5}}, {{0, 0.5, 96}}},
        CurveCase{"ShortFirstCell", 96, 1000, 0.0, {{0, 0.5}, {95, 0.5}}, {{0, 0.5, 1}}},
        // A value that is not finite is absent; values outside 0..1 are clamped.
        CurveCase{"NotFiniteAbsent", 64, 0, 0.5, {{10, kNaN}, {20, kInf}, {30, -kInf}}, {}},
        // Where the parameter stands counts as 0 when it is not a number.
        CurveCase{"NotFiniteStart", 64, 0, kNaN, {}, {}},
        CurveCase{"NotFiniteStartInAnEmptyBlock", 0, 0, kNaN, {}, {}},
        CurveCase{"NotFiniteStartThenAPoint", 64, 0, kNaN, {{63, 0.5}}, {{0, 0.5, 64}}},
        CurveCase{"NotFiniteBetweenPoints", 64, 0, 0.5, {{10, 0.5}, {20, kNaN}, {63, 0.5}}, {}},
        CurveCase{"OutOfRangeClamped",
                  64,
                  0,
                  0.5,
                  {{0, 5.0}, {40, -3.0}},
                  {{0, 1.0 - 31.0 / 40, kCell}, {32, 0.0, 40 - kCell + 1}}},
        // In a block without samples every point lands on offset 0: the last one holds.
        CurveCase{"EmptyBlock", 0, 0, 0.0, {{0, 0.1}, {10, 0.2}, {20, 0.7}}, {{0, 0.7, 1}}},
        CurveCase{"PastTheBlock", 64, 0, 0.0, {{900, 0.5}}, {{0, 0.5, 64}}}),
    [](const testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

// Whatever a host sends, at most the engine's bound passes, in order, each line inside the block
// and within 0..1, lines one after the other, and the last one ends on the value the queue leaves at
// the block's end: at every block size and position in the stream.
TEST(ParameterQueueCurve, PassesAtMostTheBoundAndEndsOnTheLastValue)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32> sizeOf(1, 16384);
    std::uniform_int_distribution<int32> valueOf(-2, 6);
    std::uniform_int_distribution<int64> startOf(0, 1 << 20);
    for (int round = 0; round < 300; ++round)
    {
        const int32 numSamples = sizeOf(random);
        std::uniform_int_distribution<int32> offsetOf(-20, numSamples + 20);
        std::vector<Point> points(static_cast<size_t>(std::uniform_int_distribution<int32>(1, 3000)(random)));
        for (Point& p : points)
            p = {offsetOf(random), valueOf(random) / 4.0};
        // A queue holds one point per offset, in order of offsets.
        std::stable_sort(points.begin(), points.end(),
                         [](const Point& a, const Point& b) { return a.offset < b.offset; });
        const auto kept = std::unique(points.rbegin(), points.rend(),
                                      [](const Point& a, const Point& b) { return a.offset == b.offset; });
        points.erase(points.begin(), kept.base());
        if (round % 3 == 0)
            points.back().value = kNaN;
        const std::vector<Line> passed = passedOn(points, numSamples, startOf(random), 0.5);
        ASSERT_LE(passed.size(), static_cast<size_t>(TsAudioMaster::HostCurvePoints(numSamples)))
            << numSamples << " samples";
        // The points the reader takes (queue_point_reader.h): the first n in order, then the last;
        // none after one that lands on the last sample.
        const auto n = static_cast<size_t>(numSamples);
        std::vector<const Point*> read;
        for (size_t i = 0; i < points.size(); ++i)
        {
            read.push_back(&points[i]);
            if (i + 1 < points.size() && (points[i].offset >= numSamples - 1 || i + 1 == n))
                i = points.size() - 2;
        }
        // The value the queue leaves at the block's end: the last point read that is finite. Searched
        // from the end: GCC 12 at -O3 vectorises the forward form (each finite value, clamped, written
        // over the one before) into a loop that can keep an earlier value than the last finite one
        // (see docs/architecture.md, "The compiler").
        const auto lastFinite =
            std::find_if(read.rbegin(), read.rend(), [](const Point* p) { return std::isfinite(p->value); });
        const double last = lastFinite == read.rend() ? 0.5 : std::clamp((*lastFinite)->value, 0.0, 1.0);
        for (size_t i = 0; i < passed.size(); ++i)
        {
            ASSERT_TRUE(passed[i].offset >= 0 && passed[i].samples >= 1 &&
                        passed[i].offset + passed[i].samples <= numSamples);
            ASSERT_TRUE(passed[i].value >= 0.0 && passed[i].value <= 1.0);
            if (i > 0)
            {
                ASSERT_LE(passed[i - 1].offset + passed[i - 1].samples, passed[i].offset)
                    << "round " << round;
            }
        }
        if (!passed.empty())
        {
            EXPECT_DOUBLE_EQ(passed.back().value, last) << "round " << round;
        }
    }
}

// A point on every sample of a smooth curve (a slow sine, as a host's automation draws it) passes
// as a few lines a block, each within the tolerance of the curve on the cells' ends it spans; a
// point on every sample of a zigzag passes as a line per cell, at every block size up to the one
// whose cells the bound allows.
TEST(ParameterQueueCurve, ASmoothCurvePassesAsFewLinesAndAZigzagAsOnePerCell)
{
    for (const int32 numSamples : {64, 173, 1024, 4096})
    {
        std::vector<Point> sine;
        std::vector<Point> zigzag;
        const auto curve = [](int32 t) { return 0.5 + 0.45 * std::sin(t / 9600.0); };
        for (int32 t = 0; t < numSamples; ++t)
        {
            sine.push_back({t, curve(t)});
            zigzag.push_back({t, (t / kCell) % 2 == 0 ? 0.25 : 0.75});
        }
        const std::vector<Line> smooth = passedOn(sine, numSamples, 0, curve(-1));
        ASSERT_FALSE(smooth.empty());
        EXPECT_LE(smooth.size(), static_cast<size_t>(numSamples / 512 + 2)) << numSamples;
        int32 from = -1;
        double fromValue = curve(-1);
        for (const Line& l : smooth)
        {
            const int32 end = l.offset + l.samples - 1;
            for (int32 t = l.offset + kCell - 1; t < end; t += kCell)
            {
                const double onLine = fromValue + (l.value - fromValue) * (t - from) / (end - from);
                EXPECT_NEAR(onLine, curve(t), ParameterQueueCurve::kTolerance) << numSamples << " at " << t;
            }
            from = end;
            fromValue = l.value;
        }
        EXPECT_EQ(passedOn(zigzag, numSamples, 0, 0.25).size(),
                  static_cast<size_t>((numSamples + kCell - 1) / kCell - 1))
            << numSamples;
    }
    // Beyond the bound's cells the cells grow with the block.
    EXPECT_EQ(ParameterQueueCurve::CellSamples(4096), kCell);
    EXPECT_EQ(ParameterQueueCurve::CellSamples(8192), 2 * kCell);
}
} // namespace

} // namespace parameter_queue_curve_test
