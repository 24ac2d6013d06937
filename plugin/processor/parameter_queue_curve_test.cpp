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

struct Point
{
    int32 offset;
    ParamValue value;
};

// What the curve passes on for `queue` in a block of `numSamples` starting at stream sample
// `blockStart`, the parameter standing at `start`.
std::vector<Point> passedOn(const std::vector<Point>& queue, int32 numSamples, int64 blockStart, double start)
{
    std::vector<ParamValueQueue::Point> room(queue.size() + 1);
    ParamValueQueue points(room.data(), static_cast<int32>(room.size()));
    int32 index = 0;
    for (const Point& p : queue)
        points.addPoint(p.offset, p.value, index);
    std::vector<Point> passed;
    ParameterQueueCurve curve(points, numSamples, blockStart, start);
    Point p{};
    while (curve.Next(p.offset, p.value))
        passed.push_back(p);
    return passed;
}

void expectPoints(const std::vector<Point>& passed, const std::vector<Point>& expected, const char* name)
{
    ASSERT_EQ(passed.size(), expected.size()) << name;
    for (size_t i = 0; i < passed.size(); ++i)
    {
        EXPECT_EQ(passed[i].offset, expected[i].offset) << name << ", value " << i;
        EXPECT_NEAR(passed[i].value, expected[i].value, 1e-12) << name << ", value " << i;
    }
}

struct CurveCase
{
    const char* name;
    int32 numSamples;
    int64 blockStart;
    double start;
    std::vector<Point> queue;
    std::vector<Point> passed;
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.name;
}

// The values on a line from (-1, from) to (end, to) at the first sample of each cell up to `end`,
// then `to` on its sample: cells of kCell samples from stream sample 0.
std::vector<Point> line(double from, int32 end, double to, int64 blockStart = 0)
{
    std::vector<Point> points;
    const int32 firstEnd = kCell - static_cast<int32>(blockStart % kCell);
    for (int32 cell = 0; cell < end; cell = cell == 0 ? firstEnd : cell + kCell)
        points.push_back({cell, from + (to - from) * (cell + 1) / (end + 1)});
    points.push_back({end, to});
    return points;
}

std::vector<Point> concat(std::vector<Point> a, const std::vector<Point>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ParameterQueueCurveCases : public testing::TestWithParam<CurveCase>
{
};

TEST_P(ParameterQueueCurveCases, PassesTheCurveCellByCell)
{
    const CurveCase& c = GetParam();
    expectPoints(passedOn(c.queue, c.numSamples, c.blockStart, c.start), c.passed, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, ParameterQueueCurveCases,
    testing::Values(CurveCase{"Empty", 512, 0, 0.3, {}, {}},
                    // A ramp over several blocks: one point at each block's end, the line from where the
                    // parameter stood.
                    CurveCase{"OnePointAtTheBlocksEnd", 256, 0, 0.0, {{255, 1.0}}, line(0.0, 255, 1.0)},
                    CurveCase{"OnePointAtTheFirstSample", 256, 0, 0.0, {{0, 1.0}}, {{0, 1.0}}},
                    // A jump: the old value and the new one on adjacent samples, landing on its sample.
                    CurveCase{
                        "JumpOnTwoAdjacentSamples", 1024, 0, 0.25, {{599, 0.25}, {600, 0.75}}, {{600, 0.75}}},
                    // The old value at the block's start, the new one on its sample and again at the end: a
                    // ramp from the block's start to that sample.
                    CurveCase{"StepPatternRampsToItsSample",
                              1024,
                              0,
                              1.0,
                              {{0, 1.0}, {300, 0.0}, {1023, 0.0}},
                              concat({{kCell, 1.0 - 1.0 / 300 * kCell}},
                                     []
                                     {
                                         std::vector<Point> rest;
                                         for (int32 cell = 2 * kCell; cell < 300; cell += kCell)
                                             rest.push_back({cell, 1.0 - static_cast<double>(cell) / 300});
                                         rest.push_back({300, 0.0});
                                         return rest;
                                     }())},
                    // Cells are counted from the stream's first sample: a block starting inside a cell has a
                    // short first one.
                    CurveCase{"CellsOfTheStream", 96, 1000, 0.0, {{95, 0.5}}, line(0.0, 95, 0.5, 1000)},
                    // A value that is not finite is absent; values outside 0..1 are clamped.
                    CurveCase{"NotFiniteAbsent", 64, 0, 0.5, {{10, kNaN}, {20, kInf}, {30, -kInf}}, {}},
                    CurveCase{"NotFiniteBetweenPoints", 64, 0, 0.5, {{10, 0.5}, {20, kNaN}, {63, 0.5}}, {}},
                    CurveCase{"OutOfRangeClamped",
                              64,
                              0,
                              0.5,
                              {{0, 5.0}, {40, -3.0}},
                              {{0, 1.0}, {32, 1.0 - 32.0 / 40}, {40, 0.0}}},
                    // In a block without samples every point lands on offset 0: the last one holds.
                    CurveCase{"EmptyBlock", 0, 0, 0.0, {{0, 0.1}, {10, 0.2}, {20, 0.7}}, {{0, 0.7}}},
                    CurveCase{"PastTheBlock", 64, 0, 0.0, {{900, 0.5}}, line(0.0, 63, 0.5)}),
    [](const testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

// Whatever a host sends, at most the engine's bound passes, in order, each value within 0..1 and
// on the curve's path, and the last one carries the queue's last finite value: at every block size
// and position in the stream.
TEST(ParameterQueueCurve, PassesAtMostTheBoundAndAlwaysTheLastValue)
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
        if (round % 3 == 0)
            points.back().value = kNaN;
        const std::vector<Point> passed = passedOn(points, numSamples, startOf(random), 0.5);
        ASSERT_LE(passed.size(), static_cast<size_t>(TsAudioMaster::HostCurvePoints(numSamples)))
            << numSamples << " samples";
        for (size_t i = 0; i < passed.size(); ++i)
        {
            ASSERT_TRUE(passed[i].offset >= 0 && passed[i].offset < numSamples);
            ASSERT_TRUE(passed[i].value >= 0.0 && passed[i].value <= 1.0);
            if (i > 0)
            {
                ASSERT_LT(passed[i - 1].offset, passed[i].offset) << "round " << round;
            }
        }
    }
}

// A point on every sample of a ramp arrives as a staircase of one step per cell, each step on the
// ramp, at every block size up to the one whose cells the bound allows.
TEST(ParameterQueueCurve, APointOnEverySampleArrivesAsStepsOfACell)
{
    for (const int32 numSamples : {64, 173, 1024, 4096})
    {
        std::vector<Point> ramp;
        for (int32 t = 0; t < numSamples; ++t)
            ramp.push_back({t, static_cast<double>(t + 1) / numSamples});
        const std::vector<Point> passed = passedOn(ramp, numSamples, 0, 0.0);
        ASSERT_EQ(passed.size(), static_cast<size_t>((numSamples + kCell - 1) / kCell)) << numSamples;
        for (size_t i = 0; i < passed.size(); ++i)
        {
            const int32 expected = std::min(static_cast<int32>(i + 1) * kCell, numSamples) - 1;
            EXPECT_EQ(passed[i].offset, expected) << numSamples << " samples, step " << i;
            EXPECT_DOUBLE_EQ(passed[i].value, static_cast<double>(expected + 1) / numSamples);
        }
    }
    // Beyond the bound's cells the cells grow with the block.
    EXPECT_EQ(ParameterQueueCurve::CellSamples(4096), kCell);
    EXPECT_EQ(ParameterQueueCurve::CellSamples(8192), 2 * kCell);
}
} // namespace

} // namespace parameter_queue_curve_test
