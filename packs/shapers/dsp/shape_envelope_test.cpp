#include "packs/shapers/dsp/shape_envelope.h"
#include "packs/shapers/factory/testing/shaper_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace shape_envelope_test
{

namespace
{
constexpr int32_t kShape = 0;
constexpr int32_t kTime = 1;
constexpr int32_t kGate = 2;
constexpr int32_t kInterpolation = 3;
constexpr int32_t kSustain = 4;
constexpr int32_t kLevel = 5;
constexpr int32_t kOut = 6;
constexpr int32_t kBlock = 64;
constexpr float kRate = 44100.0f;

const std::vector<SdkTestHost::Pin> kPins = {
    {kShape, vexa::MP_IN, vexa::MP_DT_TEXT},  {kTime, vexa::MP_IN, vexa::MP_DT_FLOAT},
    {kGate, vexa::MP_IN, vexa::MP_DT_AUDIO},  {kInterpolation, vexa::MP_IN, vexa::MP_DT_ENUM},
    {kSustain, vexa::MP_IN, vexa::MP_DT_INT}, {kLevel, vexa::MP_IN, vexa::MP_DT_AUDIO},
    {kOut, vexa::MP_OUT, vexa::MP_DT_AUDIO},
};

// A rising ramp from 0 to 1; the attack-decay shape with its peak (1) at entry 819 and 0.5 at 2047.5.
const std::u16string kRamp = u"(-5,-5)(5,5)";
const std::u16string kPeak = u"(-5,-5)(-3,5)(0,0)(5,-5)";

struct Envelope
{
    SdkTestHost host{packFactoryUnknown(), u"KV_ShapeEnv", kPins, kBlock, kRate};
    int64_t samples = 0; // samples run so far

    KV_ShapeEnv& module() { return *dynamic_cast<KV_ShapeEnv*>(host.module()); }

    Envelope(const std::u16string& shape, int32_t sustain = -1, float time = 0, int32_t mode = 0)
    {
        host.sendText(kShape, shape);
        host.sendFloat(kTime, time);
        host.sendInt(kInterpolation, mode);
        host.sendInt(kSustain, sustain);
        host.sendStreaming(kGate, true);
        host.sendStreaming(kLevel, false);
        host.fillInput(kLevel, 1.0f);
    }

    // Runs `count` samples with the gate at `gate`; the output samples.
    std::vector<float> run(int64_t count, float gate)
    {
        samples += count;
        return runSamples(host, kOut, count,
                          [&](int64_t, int32_t n) { std::fill_n(host.input(kGate), n, gate); });
    }
};
} // namespace

TEST(ShapeEnvelope, ShortTimesLastAtLeast4096SamplesAndAnIdleEnvelopeWaitsForARise)
{
    Envelope env(kRamp, -1, 1.0f);
    const auto attack = env.run(4200, 1);
    EXPECT_NEAR(env.module().step(), 1.0f, 1e-6f);
    for (int32_t n = 0; n < 4096; ++n)
        ASSERT_NEAR(attack[n], n / 4095.0f, 1e-3f) << n;
    // The shape ends while the gate is still on: the output stops streaming and stays 0, also
    // through the gate's fall.
    int64_t end = -1;
    for (const auto& record : env.host.streaming)
        if (record.pinId == kOut && !record.isStreaming && record.time > 0)
            end = record.time;
    ASSERT_GE(end, 4096);
    ASSERT_LE(end, 4098);
    for (int64_t n = end; n < 4200; ++n)
        ASSERT_EQ(attack[n], 0.0f) << n;
    for (float v : env.run(300, 0))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(lastAnnounced(env.host, kOut), false);

    // A rise starts it again, streaming.
    const int64_t rise = env.samples;
    const auto again = env.run(10, 1);
    EXPECT_EQ(again[0], 0.0f);
    EXPECT_NEAR(again[9], 9 / 4095.0f, 1e-6f);
    EXPECT_EQ(announcedAt(env.host, kOut, rise), true);
}

TEST(ShapeEnvelope, TimeSetsTheStep)
{
    struct Case
    {
        float time;
        float step;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{200.0f, 4095.0f / (200.0f * kRate * 0.001f - 1.0f)}, Case{50.0f, 1.0f},
                         Case{-5.0f, 1.0f}, Case{nan, 1.0f}})
    {
        Envelope env(kRamp, -1, c.time);
        env.run(1, 0);
        EXPECT_FLOAT_EQ(env.module().step(), c.step) << c.time;
    }
}

TEST(ShapeEnvelope, HoldsAtTheSustainNodeAndReleasesFromIt)
{
    Envelope env(kPeak, 1);
    const auto attack = env.run(1200, 1);
    EXPECT_NEAR(attack[400], 400 / 819.0f, 1e-5f);
    // The position stops at the first step at or past the node.
    for (int32_t n = 821; n < 1200; ++n)
        ASSERT_EQ(attack[n], attack[820]) << n;
    EXPECT_NEAR(attack[820], 1.0f, 1e-3f);
    // Released at the sustain level: no cross-fade, the rest of the shape follows.
    const auto release = env.run(200, 0);
    EXPECT_NEAR(release[0], 1.0f, 1e-3f);
    EXPECT_LT(release[100], release[0]);
    EXPECT_NEAR(release[100], 1.0f - 100.0f / 1228.5f * 0.5f, 1e-3f);
}

TEST(ShapeEnvelope, ReleaseAboveTheSustainLevelCrossFadesFor500Samples)
{
    // Sustain at node 2 (level 0.5); the gate falls at the peak (level 1).
    Envelope env(kPeak, 2);
    const auto attack = env.run(820, 1);
    ASSERT_NEAR(attack[819], 1.0f, 1e-6f);
    const auto release = env.run(600, 0);
    EXPECT_NEAR(release[0], 1.0f, 1e-6f);
    EXPECT_NEAR(release[250], 0.75f, 1e-3f);
    EXPECT_NEAR(release[499], 0.501f, 1e-3f);
    // Then the shape goes on from the sustain node.
    EXPECT_NEAR(release[500], 0.5f, 1e-3f);
    EXPECT_LT(release[599], release[500]);
}

TEST(ShapeEnvelope, ReleaseBelowTheSustainLevelScalesTheRest)
{
    Envelope env(kPeak, 1);
    const auto attack = env.run(410, 1);
    const float level = attack[409];
    ASSERT_NEAR(level, 409 / 819.0f, 1e-5f);
    const auto release = env.run(2000, 0);
    // The shape continues from the sustain node, scaled by level / 1.
    EXPECT_NEAR(release[0], level, 1e-5f);
    EXPECT_NEAR(release[1228], level * 0.5f, 1e-3f); // node 2, 0.5, at entry 2047.5
}

TEST(ShapeEnvelope, SustainNodesOutsideTheShapeMeanNone)
{
    for (const int32_t sustain : {3, 4, -2, 99})
    {
        Envelope env(kPeak, sustain);
        const auto out = env.run(4100, 1);
        EXPECT_NEAR(out[2000], 1.0f - (2000 - 819) / 1228.5f * 0.5f, 1e-3f) << sustain;
        EXPECT_EQ(out[4099], 0.0f) << sustain;
    }
}

TEST(ShapeEnvelope, RetriggerRestartsWhereTheShapeReachesThePresentLevel)
{
    Envelope env(kRamp);
    env.run(1000, 1);
    const auto fall = env.run(10, 0);
    const auto rise = env.run(10, 1);
    EXPECT_NEAR(fall[9], 1009 / 4095.0f, 1e-6f);
    EXPECT_NEAR(rise[0], 1010 / 4095.0f, 1.0f / 4095.0f);
    EXPECT_GE(rise[0], fall[9]);

    // A level not above the first entry restarts at entry 0.
    Envelope down(u"(-5,5)(5,-5)");
    down.run(100, 1);
    down.run(1, 0);
    EXPECT_NEAR(down.run(1, 1)[0], 1.0f, 1e-6f);
}

TEST(ShapeEnvelope, SetUpChangesWhileRunningWaitForTheEnd)
{
    Envelope env(kRamp);
    env.run(100, 1);
    env.host.sendText(kShape, u"(-5,5)(5,5)");
    const auto running = env.run(4100, 1);
    EXPECT_NEAR(running[100], 200 / 4095.0f, 1e-6f) << "still the ramp";
    env.run(1, 0);
    EXPECT_NEAR(env.run(2, 1)[1], 1.0f, 1e-6f) << "the new shape after the end";

    // While idle a change applies at once.
    env.run(5000, 0);
    env.host.sendText(kShape, kRamp);
    EXPECT_NEAR(env.run(2, 1)[1], 1 / 4095.0f, 1e-6f);
}

TEST(ShapeEnvelope, LevelsBelowZeroAreCutAndAnInvalidShapeSilences)
{
    for (int32_t mode = 0; mode <= 3; ++mode)
    {
        // Lagrange and Spline dip below 0 after the node at entry 409.5.
        Envelope env(u"(-5,5)(-4,-5)(5,5)", -1, 0, mode);
        env.run(1, 0);
        const float* table = env.module().table();
        EXPECT_TRUE(std::all_of(table, table + kShapeTableSize, [](float v) { return v >= 0 && v <= 1.5f; }))
            << mode;
        EXPECT_EQ(table[409], 0.0f);
    }

    Envelope env(kRamp);
    env.run(100, 1);
    env.host.sendText(kShape, u"(-5,0)");
    env.run(4100, 1);
    env.run(1, 0);
    for (float v : env.run(100, 1))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(lastAnnounced(env.host, kOut), false);
}

TEST(ShapeEnvelope, OutputFollowsTheLevelInput)
{
    Envelope env(kRamp);
    std::fill_n(env.host.input(kLevel), kBlock, -0.5f);
    const auto out = env.run(64, 1);
    EXPECT_NEAR(out[63], -0.5f * 63 / 4095.0f, 1e-7f);
    EXPECT_EQ(announcedAt(env.host, kOut, 0), true);
}

} // namespace shape_envelope_test
