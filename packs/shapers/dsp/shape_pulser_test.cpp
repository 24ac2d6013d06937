#include "packs/shapers/dsp/shape_pulser.h"
#include "packs/shapers/factory/testing/shaper_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace shape_pulser_test
{

namespace
{
constexpr int32_t kShape = 0;
constexpr int32_t kTime = 1;
constexpr int32_t kTrigger = 2;
constexpr int32_t kInterpolation = 3;
constexpr int32_t kOut = 4;
constexpr int32_t kBlock = 64;

const std::vector<SdkTestHost::Pin> kPins = {
    {kShape, vexa::MP_IN, vexa::MP_DT_TEXT},    {kTime, vexa::MP_IN, vexa::MP_DT_AUDIO},
    {kTrigger, vexa::MP_IN, vexa::MP_DT_AUDIO}, {kInterpolation, vexa::MP_IN, vexa::MP_DT_ENUM},
    {kOut, vexa::MP_OUT, vexa::MP_DT_AUDIO},
};

struct Pulser
{
    SdkTestHost host;
    int64_t samples = 0;

    // `time` is the Time input's sample (milliseconds / 10).
    Pulser(const std::u16string& shape, float time, int32_t mode = 0, float sampleRate = 44100.0f)
        : host(packFactoryUnknown(), u"KV_ShapePulser", kPins, kBlock, sampleRate)
    {
        host.sendText(kShape, shape);
        host.sendInt(kInterpolation, mode);
        host.sendStreaming(kTime, false);
        host.sendStreaming(kTrigger, true);
        host.fillInput(kTime, time);
    }

    KV_ShapePulser& module() { return *dynamic_cast<KV_ShapePulser*>(host.module()); }

    // Runs `count` samples with the trigger at `trigger`; the output samples (volts).
    std::vector<float> run(int64_t count, float trigger)
    {
        samples += count;
        auto out = runSamples(host, kOut, count,
                              [&](int64_t, int32_t n) { std::fill_n(host.input(kTrigger), n, trigger); });
        for (float& v : out)
            v *= 10.0f;
        return out;
    }
};

// Shape x in volts -> its table index.
int32_t indexOf(float volts)
{
    return static_cast<int32_t>(std::floor((volts + 5.0f) / 10.0f * 4095.0f));
}
} // namespace

TEST(ShapePulser, PlaysOncePerRisingTriggerAndHoldsTheEnd)
{
    // 1 ms at 44100 Hz: 44.1 samples.
    Pulser pulser(u"(-5,-5)(5,4)", 0.1f);
    for (float v : pulser.run(50, 0))
        ASSERT_EQ(v, 0.0f) << "nothing before a trigger, though the shape ends at 4 V";
    const double step = 4095.0 / (44100.0 * 1.0 * 0.001 - 1.0);
    EXPECT_DOUBLE_EQ(pulser.module().step(), step);

    const int64_t start = pulser.samples;
    const auto play = pulser.run(100, 1);
    for (int32_t n = 0; n * step <= 4095; ++n)
        ASSERT_NEAR(play[n], -5.0f + 9.0f * static_cast<float>(n * step / 4095.0), 1e-4f) << n;
    EXPECT_EQ(announcedAt(pulser.host, kOut, start), true);
    // 43.1 samples of play: position 44 × step is past the end.
    EXPECT_EQ(announcedAt(pulser.host, kOut, start + 44), false);
    for (int32_t n = 44; n < 100; ++n)
        ASSERT_NEAR(play[n], 4.0f, 1e-5f) << n;

    // Holding the trigger does not restart; a new rise does, also while playing.
    pulser.run(10, 0);
    pulser.run(10, 1);
    pulser.run(1, 0);
    const auto restart = pulser.run(2, 1);
    EXPECT_NEAR(restart[0], -5.0f, 1e-5f);
}

TEST(ShapePulser, TimeBelowTwoSamplesPlaysInTwo)
{
    for (const float time : {0.0f, -3.0f, 0.001f})
    {
        Pulser pulser(u"(-5,1)(5,3)", time);
        pulser.run(3, 0);
        EXPECT_NEAR(pulser.module().step(), 4095.0, 0.01) << time;
        const auto play = pulser.run(4, 1);
        EXPECT_NEAR(play[0], 1.0f, 1e-5f);
        EXPECT_NEAR(play[1], 3.0f, 1e-5f);
        EXPECT_NEAR(play[2], 3.0f, 1e-5f);
        EXPECT_EQ(announcedAt(pulser.host, kOut, 5), false);
    }
}

TEST(ShapePulser, ModeNoneOutputsTheStrongestNodePassedInEachSample)
{
    // About 100 entries per sample; nodes at 1228 (3 V) and 1232 (-4 V) fall into one sample.
    const double step = 100.0;
    const float time = static_cast<float>((4095.0 / step + 1.0) / 44.1 / 10.0);
    Pulser pulser(u"(-5,0)(-2,3)(-1.99,-4)(1,2)(5,1)", time, 3);
    const auto play = pulser.run(60, 1);
    std::vector<float> heard;
    for (int32_t n = 0; n < 41; ++n)
        if (play[n] != 0.0f)
            heard.push_back(play[n]);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0], -4.0f, 1e-5f);
    EXPECT_NEAR(heard[1], 2.0f, 1e-5f);
    // The last node holds after the end.
    EXPECT_NEAR(play[59], 1.0f, 1e-5f);
    EXPECT_EQ(indexOf(-1.99f) - indexOf(-2.0f), 4);
}

// After a play in another mode the last index lies one past the position; switching to mode None
// there makes the scan wrap. It must end, and outputs the strongest entry it passed.
TEST(ShapePulser, ModeNoneScanAlwaysEnds)
{
    // 1000 Hz and 16381 ms: a step of a quarter entry.
    Pulser pulser(u"(-5,1)(0,-3)(5,2)", 1638.1f, 0, 1000.0f);
    pulser.run(16378, 1); // the last of these reads entry 4094
    pulser.host.sendInt(kInterpolation, 3);
    const auto after = pulser.run(6, 1);
    EXPECT_NEAR(after[0], -3.0f, 1e-5f);
    EXPECT_EQ(after[1], 0.0f);
    EXPECT_NEAR(after[5], 2.0f, 1e-5f);
}

TEST(ShapePulser, InvalidShapeClearsTheTable)
{
    Pulser pulser(u"(-5,3)(5,3)", 0.1f);
    pulser.run(1, 0);
    EXPECT_NEAR(pulser.run(2, 1)[1], 3.0f, 1e-5f);
    pulser.host.sendText(kShape, u"(-5,3)(5,3");
    pulser.run(1, 0);
    for (float v : pulser.run(60, 1))
        ASSERT_EQ(v, 0.0f);
    const float* table = pulser.module().table();
    EXPECT_TRUE(std::all_of(table, table + kShapeTableSize, [](float v) { return v == 0.0f; }));
}

TEST(ShapePulser, OutputStreamsFromATriggerToTheEndOfTheShape)
{
    Pulser pulser(u"(-5,3)(5,3)", 0.1f);
    pulser.run(64, 0);
    EXPECT_EQ(lastAnnounced(pulser.host, kOut), false);
    pulser.run(10, 1);
    EXPECT_EQ(announcedAt(pulser.host, kOut, 64), true);
    // The trigger stops streaming while high and playing: the output goes on streaming.
    pulser.host.sendStreaming(kTrigger, false);
    pulser.run(10, 1);
    EXPECT_EQ(announcedAt(pulser.host, kOut, 74), true);
    EXPECT_EQ(lastAnnounced(pulser.host, kOut), true);
    // Until the shape ends at sample 64 + 44.
    pulser.run(44, 1);
    EXPECT_EQ(announcedAt(pulser.host, kOut, 108), false);
}

} // namespace shape_pulser_test
