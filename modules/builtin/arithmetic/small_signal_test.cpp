#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"
#include "modules/builtin/arithmetic/small_signal.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace small_signal_test
{

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

float volts(float sample)
{
    return sample * 10.0f;
}

TEST(SmallSignalModules, DescribeTheirPins)
{
    auto pinsOf = [](const char16_t* id)
    { return describedPins(*std::unique_ptr<ug_base>(CreateModule(registeredType(id)))); };
    EXPECT_EQ(pinsOf(u"Quantiser"), (std::vector<PinRow>{{u"Signal In", 0, DT_VOLTS, u"0", u"", 1},
                                                         {u"Step Size", 0, DT_VOLTS, u"1", u"", 1},
                                                         {u"Signal Out", 1, DT_VOLTS, u"", u"", 0}}));
    EXPECT_EQ(pinsOf(u"random"), (std::vector<PinRow>{{u"Trigger in", 0, DT_BOOL, u"1", u"", 1},
                                                      {u"Output", 1, DT_VOLTS, u"", u"", 0}}));
    EXPECT_EQ(pinsOf(u"Sample and Hold"), (std::vector<PinRow>{{u"Audio", 0, DT_VOLTS, u"8", u"", 0x200},
                                                               {u"Hold", 0, DT_VOLTS, u"8", u"", 1},
                                                               {u"Output", 1, DT_VOLTS, u"0", u"", 0}}));
    const std::vector<PinRow> oneToOne = {{u"Signal in", 0, DT_VOLTS, u"0", u"", 1},
                                          {u"Signal Out", 1, DT_VOLTS, u"", u"", 0}};
    EXPECT_EQ(pinsOf(u"Denormal Detector"), oneToOne);
    EXPECT_EQ(pinsOf(u"Denormal Cleaner"), oneToOne);
    EXPECT_EQ(pinsOf(u"1 KHz Tone"), (std::vector<PinRow>{{u"Signal Out", 1, DT_VOLTS, u"0", u"", 0}}));
    EXPECT_EQ(pinsOf(u"Peak Follower"), (std::vector<PinRow>{{u"Signal in", 0, DT_VOLTS, u"0", u"", 1},
                                                             {u"Attack", 0, DT_VOLTS, u"8", u"", 1},
                                                             {u"Decay", 0, DT_VOLTS, u"7", u"", 1},
                                                             {u"Signal Out", 1, DT_VOLTS, u"0", u"", 0}}));
}

// --- "Quantiser" ------------------------------------------------------------------------------

struct QuantiserCase
{
    const char* name;
    float stepVolts;
    float inVolts;
    float outVolts;
};

const QuantiserCase kQuantiserCases[] = {
    {"BelowHalfRoundsDown", 1.0f, 2.4f, 2.0f},    {"HalfRoundsUp", 1.0f, 2.5f, 3.0f},
    {"NegativeHalfRoundsUp", 1.0f, -2.5f, -2.0f}, {"NegativeRoundsToNearest", 1.0f, -2.6f, -3.0f},
    {"HalfVoltSteps", 0.5f, 1.3f, 1.5f},          {"LargeSteps", 4.0f, 5.9f, 4.0f},
};

class Quantiser : public testing::TestWithParam<std::tuple<QuantiserCase, bool>>
{
};
} // namespace

TEST_P(Quantiser, RoundsToTheNearestStep)
{
    const auto& [c, streaming] = GetParam();
    ModuleTestBench bench;
    ug_base* q = bench.AddModule(registeredType(u"Quantiser"));
    UPlug* in = bench.Input(q, u"Signal In");
    bench.SetVolts(bench.Input(q, u"Step Size"), 0, c.stepVolts);
    if (streaming)
        bench.SetStream(in, 0, [v = c.inVolts](int64_t) { return v * 0.1f; });
    else
        bench.SetVolts(in, 0, c.inVolts);
    const BenchCapture& out = bench.Probe(q, u"Signal Out");
    bench.Run(300);
    for (int64_t t : {0, 95, 96, 299})
        EXPECT_NEAR(volts(out.samples[static_cast<size_t>(t)]), c.outVolts, 1e-5f) << t;
}

INSTANTIATE_TEST_SUITE_P(Quantiser, Quantiser,
                         testing::Combine(testing::ValuesIn(kQuantiserCases), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Streaming" : "_Static");
                         });

// A step of 0 V or less passes a streaming signal on unchanged; a static 0 V input is a static 0.
TEST(Quantiser, NoStepPassesTheSignalAndAStaticZeroSleeps)
{
    for (float step : {0.0f, -1.0f})
    {
        ModuleTestBench bench;
        ug_base* q = bench.AddModule(registeredType(u"Quantiser"));
        bench.SetVolts(bench.Input(q, u"Step Size"), 0, step);
        auto signal = [](int64_t t) { return 0.123456f * std::sin(0.1f * static_cast<float>(t)); };
        bench.SetStream(bench.Input(q, u"Signal In"), 0, signal);
        const BenchCapture& out = bench.Probe(q, u"Signal Out");
        bench.Run(200);
        for (int64_t t = 0; t < 200; ++t)
            ASSERT_EQ(out.samples[static_cast<size_t>(t)], signal(t)) << step << " " << t;
    }

    ModuleTestBench bench;
    ug_base* q = bench.AddModule(registeredType(u"Quantiser"));
    bench.SetStream(bench.Input(q, u"Step Size"), 0,
                    [](int64_t t) { return 0.01f * static_cast<float>(t % 7); });
    bench.SetVolts(bench.Input(q, u"Signal In"), 0, 0.0f);
    const BenchCapture& out = bench.Probe(q, u"Signal Out");
    bench.Run(400);
    EXPECT_EQ(out.samples[100], 0.0f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_TRUE(bench.IsAsleep(q));
}

// --- "Sample and Hold" ------------------------------------------------------------------------

namespace
{
float ramp(int64_t t)
{
    return 0.001f * static_cast<float>(t);
}
} // namespace

// "Hold" streams a square wave, low first, rising at 65, 195, 325, 455: each rise takes the "Audio"
// sample of that instant, and the value is held across the internal blocks until the next rise.
TEST(SampleAndHold, TakesTheSampleAtEachRisingEdgeAcrossBlocks)
{
    ModuleTestBench bench;
    ug_base* sh = bench.AddModule(registeredType(u"Sample and Hold"));
    bench.SetStream(bench.Input(sh, u"Audio"), 0, ramp);
    bench.SetStream(bench.Input(sh, u"Hold"), 0, [](int64_t t) { return (t / 65) % 2 ? 0.5f : -0.5f; });
    const BenchCapture& out = bench.Probe(sh, u"Output");
    bench.Run(520);

    for (int64_t t = 0; t < 520; ++t)
    {
        const int64_t lastRise = t < 65 ? -1 : (t - 65) / 130 * 130 + 65;
        const float expected = lastRise < 0 ? 0.0f : ramp(lastRise);
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], expected) << t;
    }
    EXPECT_EQ(out.states.back(), (CapturedState{0, 2}));
}

// A "Hold" that is high from the start (its default, 8 V) does not sample until it has been low; with
// both inputs static the module writes its value for one block and sleeps.
TEST(SampleAndHold, HoldHighFromTheStartWaitsForALowAndAHigh)
{
    ModuleTestBench bench;
    ug_base* sh = bench.AddModule(registeredType(u"Sample and Hold"));
    UPlug* audio = bench.Input(sh, u"Audio");
    UPlug* hold = bench.Input(sh, u"Hold");
    bench.SetVolts(audio, 0, 3.0f);
    bench.SetVolts(hold, 0, 8.0f);
    bench.SetVolts(audio, 100, 4.0f);
    bench.SetVolts(hold, 250, 0.0f);
    bench.SetVolts(hold, 400, 2.0f);
    bench.SetVolts(audio, 500, 6.0f);
    const BenchCapture& out = bench.Probe(sh, u"Output");
    bench.Run(900);

    EXPECT_EQ(out.samples[0], 0.0f);
    EXPECT_EQ(out.samples[399], 0.0f);
    EXPECT_FLOAT_EQ(volts(out.samples[400]), 4.0f);
    EXPECT_FLOAT_EQ(volts(out.samples[899]), 4.0f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {250, 1}, {400, 1}}));
    EXPECT_EQ(bench.SleepTime(sh), sleepSliceAfter(500));
}

// The rule sample by sample, whatever lengths and starts the ranges take: rises at every place in a
// group of four, rises on consecutive samples, a rise right after a group without one that ends low,
// a "Hold" that is not a number or -0 (not high), and "Audio" samples that are infinite or not a
// number (held as 0), huge or -0.
TEST(SampleAndHold, EverySampleFollowsTheRuleInRangesOfAnyLength)
{
    const auto audio = [](int64_t t)
    {
        switch (t % 11)
        {
        case 3:
            return std::numeric_limits<float>::infinity();
        case 5:
            return std::numeric_limits<float>::quiet_NaN();
        case 7:
            return -0.0f;
        case 9:
            return -3e38f;
        default:
            return 0.001f * static_cast<float>(t) - 0.2f;
        }
    };
    const auto hold = [](int64_t t)
    {
        const int64_t phase = t % 64;
        if (phase < 12)
            return phase % 2 == 0 ? 0.5f : -0.5f; // a rise every second sample
        if (phase < 20)
            return phase % 3 == 0 ? 1.0f : 0.0f; // rises at every place in a group
        if (phase < 24)
            return phase == 21 ? std::numeric_limits<float>::quiet_NaN() : -0.0f;
        if (phase < 40)
            return 0.3f; // high for a while
        if (phase < 60)
            return (phase - 40) % 5 == 4 ? -1.0f : 2.0f; // low for one sample in five, at every place
        return -1.0f;
    };
    std::vector<float> expected;
    bool gate = true;
    float held = 0.0f;
    for (int64_t t = 0; t < 400; ++t)
    {
        const bool high = hold(t) > 0.0f;
        if (high && !gate)
            held = std::isfinite(audio(t)) ? audio(t) : 0.0f;
        gate = high;
        expected.push_back(held);
    }
    for (const int32_t hostBlock : {1, 3, 5, 7, 13, 96})
    {
        ModuleTestBench bench;
        bench.hostBlockSize = hostBlock;
        ug_base* sh = bench.AddModule(registeredType(u"Sample and Hold"));
        bench.SetStream(bench.Input(sh, u"Audio"), 0, audio);
        bench.SetStream(bench.Input(sh, u"Hold"), 0, hold);
        const BenchCapture& out = bench.Probe(sh, u"Output");
        bench.Run(400);
        for (size_t t = 0; t < expected.size(); ++t)
            ASSERT_EQ(std::bit_cast<uint32_t>(out.samples[t]), std::bit_cast<uint32_t>(expected[t]))
                << "host blocks of " << hostBlock << ", sample " << t;
    }
}

// --- "random" ---------------------------------------------------------------------------------

namespace
{
struct RandomRig
{
    explicit RandomRig(int32_t count = 1)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            modules.push_back(bench.AddModule(registeredType(u"random")));
            outs.push_back(&bench.Probe(modules.back(), u"Output"));
        }
    }

    ModuleTestBench bench;
    std::vector<ug_base*> modules;
    std::vector<const BenchCapture*> outs;
};
} // namespace

// With "Trigger in" false a value is drawn only at time 0; each true draws another. Values lie in
// 0..1 (0 to 10 V) and are written as jumps, announced as single values.
TEST(Random, DrawsAtTimeZeroAndAtEachTrueTrigger)
{
    RandomRig rig;
    auto& bench = rig.bench;
    UPlug* trigger = bench.Input(rig.modules[0], u"Trigger in");
    bench.SetValue(trigger, 0, int32_t{0});
    bench.SetValue(trigger, 200, int32_t{0});
    bench.SetValue(trigger, 400, int32_t{0});
    bench.SetValue(trigger, 500, int32_t{1});
    bench.Run(900);

    const BenchCapture& out = *rig.outs[0];
    const float first = out.samples[0];
    const float second = out.samples[500];
    for (float value : {first, second})
    {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(out.samples[499], first);
    EXPECT_EQ(out.samples[899], second);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {500, 1}}));
}

// The modules of one engine draw from one sequence; every engine starts it afresh, and the C
// runtime's generator has no part in it. "Trigger in" is left to its default (true): one draw at
// time 0.
TEST(Random, EachEngineHasItsOwnGenerator)
{
    RandomRig one;
    one.bench.Run(kBlock);

    std::srand(12345);
    RandomRig two(2);
    two.bench.At(0, [](int64_t) { (void)std::rand(); });
    two.bench.Run(kBlock);

    EXPECT_EQ(two.outs[0]->samples[0], one.outs[0]->samples[0]);
    EXPECT_NE(two.outs[1]->samples[0], two.outs[0]->samples[0]);
}

// --- "Denormal Detector", "Denormal Cleaner" --------------------------------------------------

namespace
{
struct BitCase
{
    const char* name;
    uint32_t bits;
    bool detected;
    bool cleaned;
};

// Bits 20 to 30 clear marks a sample; the detector also wants one of bits 0 to 19.
const BitCase kBitCases[] = {
    {"Normal1e37", std::bit_cast<uint32_t>(1e-37f), false, false},
    {"Denormal1e39", std::bit_cast<uint32_t>(1e-39f), true, true},
    {"Smallest1e45", std::bit_cast<uint32_t>(1e-45f), true, true},
    {"Bits21And22Set1e38", std::bit_cast<uint32_t>(1e-38f), false, false},
    {"NegativeDenormal", std::bit_cast<uint32_t>(-1e-39f), true, true},
    {"Zero", 0u, false, true},
    {"NegativeZero", 0x80000000u, false, true},
    {"Half", std::bit_cast<uint32_t>(0.5f), false, false},
};

class DenormalBits : public testing::TestWithParam<BitCase>
{
};
} // namespace

TEST_P(DenormalBits, DetectorAndCleanerTestTheBitPattern)
{
    const BitCase& c = GetParam();
    const float sample = std::bit_cast<float>(c.bits);
    ModuleTestBench bench;
    ug_base* detector = bench.AddModule(registeredType(u"Denormal Detector"));
    ug_base* cleaner = bench.AddModule(registeredType(u"Denormal Cleaner"));
    bench.SetStream(bench.Input(detector, u"Signal in"), 0, [sample](int64_t) { return sample; });
    bench.SetStream(bench.Input(cleaner, u"Signal in"), 0, [sample](int64_t) { return sample; });
    const BenchCapture& detected = bench.Probe(detector, u"Signal Out");
    const BenchCapture& cleaned = bench.Probe(cleaner, u"Signal Out");
    bench.Run(2 * kBlock);

    for (size_t t : {size_t{0}, size_t{kBlock + 7}})
    {
        EXPECT_EQ(detected.samples[t], c.detected ? 5.0f : 0.0f) << t;
        EXPECT_EQ(std::bit_cast<uint32_t>(cleaned.samples[t]), c.cleaned ? 0u : c.bits) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Denormals, DenormalBits, testing::ValuesIn(kBitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- "1 KHz Tone" -----------------------------------------------------------------------------

TEST(TestTone, IsA1KHzSineOf5VPeakThatNeverSleeps)
{
    for (float rate : {48000.0f, 44100.0f})
    {
        ModuleTestBench bench(rate);
        ug_base* tone = bench.AddModule(registeredType(u"1 KHz Tone"));
        const BenchCapture& out = bench.Probe(tone, u"Signal Out");
        const auto samples = static_cast<int64_t>(rate);
        bench.Run(samples);

        const double step = 2.0 * std::numbers::pi * 1000.0 / rate;
        EXPECT_FLOAT_EQ(out.samples[0], 0.5f * std::sin(static_cast<float>(step)));
        int32_t rises = 0;
        float peak = 0.0f;
        // The 1000th period ends on the last sample; its crossing is left out.
        for (int64_t t = 1; t < samples - 10; ++t)
        {
            const auto i = static_cast<size_t>(t);
            rises += out.samples[i - 1] < 0.0f && out.samples[i] >= 0.0f;
            peak = std::max(peak, out.samples[i]);
        }
        EXPECT_EQ(rises, 999) << rate;
        EXPECT_NEAR(peak, 0.5f, 1e-4f);
        EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 2}}));
        EXPECT_FALSE(bench.IsAsleep(tone));
    }
}

// --- "Peak Follower" --------------------------------------------------------------------------

// A static 5 V input is approached with the attack time constant (8 V: 8 ms), reached, written for a
// block, and then the module sleeps with its output announced static.
TEST(PeakFollower, SettlesOnAStaticInputAndSleeps)
{
    ModuleTestBench bench;
    ug_base* follower = bench.AddModule(registeredType(u"Peak Follower"));
    bench.SetVolts(bench.Input(follower, u"Signal in"), 0, -5.0f);
    const BenchCapture& out = bench.Probe(follower, u"Signal Out");
    bench.Run(48000);

    // 384 samples are one time constant at 48 kHz.
    EXPECT_NEAR(out.samples[383], 0.5f * (1.0f - std::exp(-1.0f)), 1e-3f);
    EXPECT_EQ(out.samples[47999], 0.5f);
    ASSERT_TRUE(bench.IsAsleep(follower));
    ASSERT_EQ(out.states.size(), 2u);
    EXPECT_EQ(out.states[0], (CapturedState{0, 2}));
    EXPECT_EQ(out.states[1].state, 1);
    EXPECT_GT(out.states[1].time, 5000);
    EXPECT_EQ(out.states[1].time, bench.SleepTime(follower));
}

// A streaming input that drops to 0 is followed down with the decay time constant (7 V: 7 ms);
// "Decay" streaming gives the same as a static value.
TEST(PeakFollower, DecaysWithTheDecayTimeConstant)
{
    for (bool streamDecay : {false, true})
    {
        ModuleTestBench bench;
        ug_base* follower = bench.AddModule(registeredType(u"Peak Follower"));
        bench.SetStream(bench.Input(follower, u"Signal in"), 0,
                        [](int64_t t) { return t < 4800 ? 0.5f : 0.0f; });
        if (streamDecay)
            bench.SetStream(bench.Input(follower, u"Decay"), 0, [](int64_t) { return 0.7f; });
        const BenchCapture& out = bench.Probe(follower, u"Signal Out");
        bench.Run(6000);
        EXPECT_NEAR(out.samples[4799], 0.5f, 1e-5f);
        // 336 samples are one time constant at 48 kHz.
        EXPECT_NEAR(out.samples[4799 + 336], 0.5f * std::exp(-1.0f), 1e-3f) << streamDecay;
    }
}

} // namespace small_signal_test
