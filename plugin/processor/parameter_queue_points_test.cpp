#include "engine/parameters/parameter_registry.h"
#include "plugin/processor/parameter_queue_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace parameter_queue_points_test
{

namespace
{
using namespace vst3;

constexpr int32 kSpans = TsAudioMaster::kHostPointsPerParameter;
// A span of a block of 1,024 samples.
constexpr int32 kSpan = 1024 / kSpans;

struct Point
{
    int32 offset;
    ParamValue value;
    bool operator==(const Point&) const = default;
};

void PrintTo(const Point& p, std::ostream* os)
{
    *os << "{" << p.offset << ", " << p.value << "}";
}

// A queue that gives its points as listed, in any order, as a careless host might; the points
// listed as unreadable fail.
class ListedQueue : public IParamValueQueue
{
public:
    ListedQueue(std::vector<Point> points, std::vector<int32> unreadable = {})
        : points_(std::move(points)), unreadable_(std::move(unreadable))
    {
    }

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    ParamID getParameterId() override { return 0; }
    int32 getPointCount() override { return static_cast<int32>(points_.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount() ||
            std::find(unreadable_.begin(), unreadable_.end(), index) != unreadable_.end())
            return kResultFalse;
        sampleOffset = points_[static_cast<size_t>(index)].offset;
        value = points_[static_cast<size_t>(index)].value;
        return kResultOk;
    }
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

private:
    std::vector<Point> points_;
    std::vector<int32> unreadable_;
};

std::vector<Point> passedOn(ListedQueue& queue, int32 numSamples)
{
    std::vector<Point> points;
    ParameterQueuePoints reader(queue, numSamples);
    Point p{};
    while (reader.Next(p.offset, p.value))
        points.push_back(p);
    return points;
}

struct QueueCase
{
    const char* name;
    int32 numSamples;
    std::vector<Point> queue;
    std::vector<Point> passed;
    std::vector<int32> unreadable = {};
};

void PrintTo(const QueueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParameterQueuePointsCases : public testing::TestWithParam<QueueCase>
{
};

TEST_P(ParameterQueuePointsCases, PassesEachPointOnItsSampleInOrder)
{
    const QueueCase& c = GetParam();
    ListedQueue queue(c.queue, c.unreadable);
    EXPECT_EQ(passedOn(queue, c.numSamples), c.passed);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, ParameterQueuePointsCases,
    testing::Values(
        QueueCase{"Empty", 512, {}, {}}, QueueCase{"OnePoint", 512, {{100, 0.25}}, {{100, 0.25}}},
        QueueCase{"OnePointBeforeTheBlock", 512, {{-5, 0.25}}, {{0, 0.25}}},
        QueueCase{"OnePointPastTheBlock", 512, {{900, 0.25}}, {{511, 0.25}}},
        // A step as Ardour sends it: the old value, the new one on its sample and again at the end.
        QueueCase{
            "StepBetweenTheBlocksEdges", 1024, {{0, 1.0}, {300, 0.0}, {1023, 0.0}}, {{0, 1.0}, {300, 0.0}}},
        QueueCase{"StepBackAtTheEnd",
                  1024,
                  {{0, 1.0}, {300, 0.0}, {1023, 1.0}},
                  {{0, 1.0}, {300, 0.0}, {1023, 1.0}}},
        QueueCase{"RepeatedValues", 256, {{0, 0.5}, {40, 0.5}, {80, 0.5}}, {{0, 0.5}}},
        // Of the points in one span the last one passes.
        QueueCase{"OneSpan",
                  1024,
                  {{2 * kSpan, 0.1}, {2 * kSpan + 6, 0.2}, {3 * kSpan - 1, 0.3}, {3 * kSpan, 0.4}},
                  {{3 * kSpan - 1, 0.3}, {3 * kSpan, 0.4}}},
        QueueCase{"BackToTheValueBeforeInOneSpan",
                  1024,
                  {{0, 0.1}, {kSpan + 8, 0.2}, {kSpan + 9, 0.1}},
                  {{0, 0.1}, {kSpan + 9, 0.1}}},
        // In a block without samples every point lands on offset 0: the last one holds.
        QueueCase{"EmptyBlock", 0, {{0, 0.1}, {10, 0.2}, {20, 0.7}}, {{0, 0.7}}},
        // Offsets never go back: a point before the one before it waits for that one's sample.
        QueueCase{"OffsetsGoingBack", 1024, {{500, 0.1}, {200, 0.2}, {800, 0.3}}, {{500, 0.2}, {800, 0.3}}},
        QueueCase{"SameOffsetTwice", 1024, {{100, 0.1}, {100, 0.2}}, {{100, 0.2}}},
        QueueCase{"UnreadablePointsSkipped",
                  1024,
                  {{100, 0.1}, {300, 0.2}, {600, 0.3}},
                  {{100, 0.1}, {600, 0.3}},
                  {1}},
        QueueCase{"UnreadableLastPoint", 1024, {{100, 0.1}, {300, 0.2}}, {{100, 0.1}}, {1}}),
    [](const testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// A point on every sample: in a block of up to kSpans samples every one passes; in a longer block
// the last of each span, on its own sample.
TEST(ParameterQueuePoints, APointOnEverySamplePassesTheLastOfEachSpan)
{
    for (const int32 numSamples : {1, 17, kSpans, 64, 173, 1024, 8192})
    {
        std::vector<Point> ramp;
        for (int32 t = 0; t < numSamples; ++t)
            ramp.push_back({t, static_cast<double>(t + 1) / numSamples});
        std::vector<Point> expected;
        for (int32 t = 0; t < numSamples; ++t)
        {
            const bool lastOfSpan =
                t + 1 == numSamples || int64{t + 1} * kSpans / numSamples != int64{t} * kSpans / numSamples;
            if (lastOfSpan)
                expected.push_back(ramp[static_cast<size_t>(t)]);
        }
        ListedQueue queue(ramp);
        const std::vector<Point> passed = passedOn(queue, numSamples);
        EXPECT_EQ(passed, expected) << numSamples << " samples";
        EXPECT_EQ(passed.size(), static_cast<size_t>(std::min(numSamples, kSpans)))
            << numSamples << " samples";
    }
}

// Whatever a host sends, at most kSpans points pass, in order, and the last one passed carries the
// queue's last value.
TEST(ParameterQueuePoints, PassesAtMostTheBoundAndAlwaysTheLastValue)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32> offsetOf(-20, 1100);
    std::uniform_int_distribution<int32> valueOf(0, 4);
    std::uniform_int_distribution<int32> countOf(1, 3000);
    for (int round = 0; round < 500; ++round)
    {
        std::vector<Point> points(static_cast<size_t>(countOf(random)));
        for (Point& p : points)
            p = {offsetOf(random), valueOf(random) / 4.0};
        if (round % 2 == 0)
            std::sort(points.begin(), points.end(),
                      [](const Point& a, const Point& b) { return a.offset < b.offset; });
        ListedQueue queue(points);
        const std::vector<Point> passed = passedOn(queue, 1024);
        ASSERT_FALSE(passed.empty());
        ASSERT_LE(passed.size(), static_cast<size_t>(kSpans));
        EXPECT_EQ(passed.back().value, points.back().value) << "round " << round;
        for (size_t i = 1; i < passed.size(); ++i)
            ASSERT_LT(passed[i - 1].offset, passed[i].offset) << "round " << round;
        for (const Point& p : passed)
            ASSERT_TRUE(p.offset >= 0 && p.offset < 1024);
    }
}

// A parameter's points as the processor passes them on to the engine, each stored as the engine's
// value path stores it.
std::vector<Point> setOnParameter(ListedQueue& queue, int32 numSamples, dsp_patch_parameter_base& parameter)
{
    std::vector<Point> set;
    ParameterQueuePoints points(queue, numSamples);
    passHostPoints(points, &parameter,
                   [&](int32 offset, float normalized)
                   {
                       set.push_back({offset, normalized});
                       parameter.SetNormalizedAt(offset, 0, normalized, false);
                   });
    return set;
}

struct StepCase
{
    const char* name;
    int32_t typeId;
    std::vector<Point> queue;
    std::vector<Point> set;
    std::string storedAfter;
};

// An integer from 0 to 10 that holds 4, and a float from 0 to 10 that holds 4: a point on the
// integer reaches the engine only where it selects another step, on its own sample, and one
// returning to the step held before the block is a change too.
TEST(ParameterQueuePoints, OnlyAChangeOfStepReachesAParameterWithSteps)
{
    const StepCase cases[] = {
        {"the step held throughout", parameter_type::kInt, {{0, 0.41}, {64, 0.45}, {128, 0.49}}, {}, "4"},
        {"a change of step on its sample",
         parameter_type::kInt,
         {{0, 0.42}, {64, 0.47}, {128, 0.71}, {192, 0.75}, {255, 0.7}},
         {{128, 0.71f}},
         "7"},
        {"away and back",
         parameter_type::kInt,
         {{0, 0.44}, {64, 0.91}, {128, 0.95}, {192, 0.43}, {255, 0.42}},
         {{64, 0.91f}, {192, 0.43f}},
         "4"},
        {"a float takes every point",
         parameter_type::kFloat,
         {{0, 0.41}, {64, 0.5}},
         {{0, 0.41f}, {64, 0.5f}},
         "5"},
    };
    for (const StepCase& c : cases)
    {
        std::unique_ptr<dsp_patch_parameter_base> parameter(createParameterOfType(c.typeId));
        parameter->ResizeStorage(1, 1);
        parameter->SetRangeMinimum(0);
        parameter->SetRangeMaximum(10);
        parameter->SetAllFromWideText(u"4");
        ListedQueue queue(c.queue);
        EXPECT_EQ(setOnParameter(queue, 256, *parameter), c.set) << c.name;
        EXPECT_EQ(parameter->GetValueText(0, 0), c.storedAfter) << c.name;
    }
}
} // namespace

} // namespace parameter_queue_points_test
