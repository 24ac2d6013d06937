/*
 * Tests "Clipper" and "Comparator" on a ModuleTestBench: inputs get held volts, steps or
 * per-sample streams at set samples, and the probed output is checked against the scalar clip or
 * compare rule sample by sample, along with the states the output announces and when each module
 * sleeps. Clipper cases run as a parameterized suite over ordinary limits and a low limit above
 * the high one. The stream tests cover a streaming limit, held limits that step while the signal
 * streams, and every kind of special float. Comparator tests share a fixture that builds the
 * module, its two inputs and a probe.
 */
#include "engine/core/module_creation.h"
#include "modules/builtin/arithmetic/clipper_comparator.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace clipper_comparator_test
{

namespace
{
// One bench block: a module held from sample 0 is expected to sleep after this many samples.
constexpr int32_t kBlock = kBenchBlockSize;

// All four values in volts; out is what in must give between these limits.
struct ClipCase
{
    float high;
    float low;
    float in;
    float out;
};

class Clipper : public ::testing::TestWithParam<ClipCase>
{
};

// A "Clipper" on a bench with its signal, both limits and its output at hand.
struct ClipperBench
{
    // Declared first because members are built in declaration order, and the initializers below
    // call the bench.
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Clipper"));
    UPlug* in = bench.Input(module, u"Signal In");
    UPlug* high = bench.Input(module, u"Hi Limit");
    UPlug* low = bench.Input(module, u"Lo Limit");
    const BenchCapture& out = bench.Probe(module, u"Signal Out");
};
} // namespace

TEST_P(Clipper, StaticInputsGiveOneClippedValueThenSleep)
{
    const ClipCase& c = GetParam();
    ClipperBench clipper;
    auto& [bench, module, in, high, low, out] = clipper;
    bench.SetVolts(high, 0, c.high);
    bench.SetVolts(low, 0, c.low);
    bench.SetVolts(in, 0, 0.5f);
    // The signal steps from 0.5 V to the case's value at 130 while both limits stay held, so the
    // clipped value must appear on that sample and the module sleep afterwards.
    bench.SetVolts(in, 130, c.in);
    bench.Run(500);

    // Samples are volts over ten, hence the factor.
    EXPECT_FLOAT_EQ(out.samples[130] * 10.0f, c.out);
    EXPECT_FLOAT_EQ(out.samples[499] * 10.0f, c.out);
    EXPECT_EQ(out.states.back(), (CapturedState{130, 1}));
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(130));
}

// The shipped patch's limits (10 V, 0 V), and a low limit above the high one.
INSTANTIATE_TEST_SUITE_P(ClipperAndComparator, Clipper,
                         ::testing::Values(ClipCase{10.0f, 0.0f, 3.0f, 3.0f},
                                           ClipCase{10.0f, 0.0f, -2.0f, 0.0f},
                                           ClipCase{10.0f, 0.0f, 12.0f, 10.0f},
                                           ClipCase{2.0f, 5.0f, 8.0f, 2.0f}, ClipCase{2.0f, 5.0f, 3.0f, 2.0f},
                                           ClipCase{2.0f, 5.0f, 1.5f, 5.0f}),
                         [](const ::testing::TestParamInfo<ClipCase>& info)
                         {
                             // Names tell the two sets of limits apart by whether low is above
                             // high.
                             return (info.param.low > info.param.high ? "LowAboveHigh_" : "ShippedLimits_") +
                                    std::to_string(info.index);
                         });

TEST(ClipperStream, EveryInputIsReadPerSample)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Clipper"));
    UPlug* in = bench.Input(module, u"Signal In");
    UPlug* high = bench.Input(module, u"Hi Limit");
    const BenchCapture& out = bench.Probe(module, u"Signal Out");
    auto signal = [](int64_t t) { return 0.8f * std::sin(0.05f * static_cast<float>(t)); };
    // The high limit ramps up from sample 0.1 (1 V) by 0.0005 per sample, so every sample sees a
    // different limit.
    auto ceiling = [](int64_t t) { return 0.1f + 0.0005f * static_cast<float>(t % 700); };
    bench.SetStream(in, 0, signal);
    bench.SetVolts(high, 0, 5.0f);
    bench.SetStream(high, 77, ceiling);
    bench.Run(700);

    // "Lo Limit" keeps its default, -2 V.
    for (int64_t t = 0; t < 700; ++t)
    {
        // Until 77 the high limit is the held 5 V, sample 0.5.
        const float h = t < 77 ? 0.5f : ceiling(t);
        const float expected = std::max(-0.2f, std::min(h, signal(t)));
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], expected) << t;
    }
    // The signal streams from sample 0, so the high limit starting to stream at 77 announces no
    // new state.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 2}}));
}

TEST(ClipperStream, StaticLimitsThatStepTakeEffectOnTheirSample)
{
    // Both limits static, each stepping inside an internal block (and both on one sample), while
    // the signal streams.
    ClipperBench clipper;
    auto& [bench, module, in, high, low, out] = clipper;
    auto signal = [](int64_t t) { return 0.8f * std::sin(0.05f * static_cast<float>(t)); };
    struct Step
    {
        int64_t at;
        float high;
        float low;
    };
    const std::vector<Step> steps = {
        {0, 5.0f, -2.0f}, {45, 3.0f, -2.0f}, {150, 3.0f, -6.5f}, {301, 7.0f, 1.0f}};
    bench.SetStream(in, 0, signal);
    for (const Step& step : steps)
    {
        bench.SetVolts(high, step.at, step.high);
        bench.SetVolts(low, step.at, step.low);
    }
    bench.Run(500);

    for (int64_t t = 0; t < 500; ++t)
    {
        // Finds the last step at or before t, whose limits are in force on that sample.
        const Step* now = &steps.front();
        for (const Step& step : steps)
            now = step.at <= t ? &step : now;
        const float expected = std::max(0.1f * now->low, std::min(0.1f * now->high, signal(t)));
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], expected) << t;
    }
}

TEST(ClipperStream, StaticLimitsKeepTheRuleForEveryKindOfSample)
{
    // Each pair of static limits sees every kind of sample: the limits themselves, zeros of both
    // signs (against limits of both signs of zero), infinities and not-a-number, in every lane of a
    // group of four and in the single samples at a range's end. A sample above the high limit gives
    // the high limit, else one below the low limit gives the low limit, else the sample itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Limits
    {
        float high; // volts
        float low;
    };
    // Besides signed zeros, the pairs include low above high, equal limits, a NaN on either limit
    // and infinite limits.
    const std::vector<Limits> limits = {{10.0f, 0.0f}, {10.0f, -0.0f}, {-0.0f, 0.0f},
                                        {0.0f, -0.0f}, {2.0f, 5.0f},   {3.0f, 3.0f},
                                        {nan, 1.0f},   {4.0f, nan},    {inf, -inf}};
    const std::vector<float> kinds = {0.5f,  1.0f, 0.0f, -0.0f, 0.3f, 0.2f, 0.25f, -0.1f, 0.7f,
                                      -0.7f, inf,  -inf, nan,   0.4f, 0.1f, 0.31f, 0.5f};
    for (const Limits& l : limits)
    {
        ClipperBench clipper;
        auto& [bench, module, in, high, low, out] = clipper;
        bench.SetVolts(high, 0, l.high);
        bench.SetVolts(low, 0, l.low);
        // A period prime to four puts each kind in every lane; the ranges end on odd samples.
        bench.SetStream(in, 0, [&](int64_t t) { return kinds[static_cast<size_t>(t) % kinds.size()]; });
        // Sending the same high limit again at 203 starts a new range there without changing the
        // rule.
        bench.SetVolts(high, 203, l.high);
        bench.Run(300);

        const float h = l.high * 0.1f;
        const float lo = l.low * 0.1f;
        for (int64_t t = 0; t < 300; ++t)
        {
            const float x = kinds[static_cast<size_t>(t) % kinds.size()];
            const float expected = x > h ? h : (lo > x ? lo : x);
            const float got = out.samples[static_cast<size_t>(t)];
            // A NaN result only has to be NaN; every other result must match bit for bit, so the
            // sign of a zero counts.
            ASSERT_TRUE(std::isnan(expected)
                            ? std::isnan(got)
                            : std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(expected))
                << "high " << l.high << " low " << l.low << " sample " << t << " got " << got << " expected "
                << expected;
        }
    }
}

TEST(ClipperStream, DefaultsGiveAStaticZero)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Clipper"));
    const BenchCapture& out = bench.Probe(module, u"Signal Out");
    bench.Run(300);
    // With the defaults the signal is 0 V between 5 V and -2 V, so the output is 0 from the start
    // and the module sleeps after one block.
    EXPECT_EQ(out.samples[299], 0.0f);
    EXPECT_EQ(bench.SleepTime(module), kBlock);
}

namespace
{
class ComparatorTest : public ::testing::Test
{
protected:
    // Builds a Comparator with both inputs and a probe on its output before each test.
    void SetUp() override
    {
        module = bench.AddModule(registeredType(u"Comparator"));
        a = bench.Input(module, u"Input A");
        b = bench.Input(module, u"Input B");
        out = &bench.Probe(module, u"Output");
    }

    ModuleTestBench bench;
    ug_base* module = nullptr;
    UPlug* a = nullptr;
    UPlug* b = nullptr;
    const BenchCapture* out = nullptr;
};
} // namespace

TEST_F(ComparatorTest, EqualInputsGiveTheLowValue)
{
    bench.SetVolts(a, 0, 3.0f);
    bench.SetVolts(b, 0, 3.0f);
    bench.SetVolts(a, 140, 3.5f);
    bench.Run(400);
    // At 3 V against 3 V neither input is greater, so the output is the low level, -5 V; at 140
    // Input A rises to 3.5 V and the output turns to 5 V.
    EXPECT_FLOAT_EQ(out->samples[100] * 10.0f, -5.0f);
    EXPECT_FLOAT_EQ(out->samples[140] * 10.0f, 5.0f);
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(140));
}

TEST(Comparator, DefaultsGiveMinusFiveVolts)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Comparator"));
    const BenchCapture& out = bench.Probe(module, u"Output");
    bench.Run(200);
    // Both inputs default to 8 V, so they are equal and the output is the low level, -5 V.
    EXPECT_FLOAT_EQ(out.samples[199] * 10.0f, -5.0f);
    EXPECT_EQ(bench.SleepTime(module), kBlock);
}

TEST_F(ComparatorTest, StreamingInputsAreComparedPerSample)
{
    auto first = [](int64_t t) { return 0.3f * std::sin(0.07f * static_cast<float>(t)); };
    auto second = [](int64_t t) { return 0.2f * std::cos(0.031f * static_cast<float>(t)); };
    bench.SetStream(a, 0, first);
    bench.SetVolts(b, 0, 1.0f);
    bench.SetStream(b, 200, second);
    bench.SetVolts(a, 450, 0.5f);
    bench.Run(700);

    for (int64_t t = 0; t < 700; ++t)
    {
        // Input A holds 0.5 V, sample 0.05, from 450; Input B holds 1 V, sample 0.1, until its
        // stream starts at 200.
        const float x = t < 450 ? first(t) : 0.05f;
        const float y = t < 200 ? 0.1f : second(t);
        // ±0.5 are the default levels of ±5 V.
        ASSERT_FLOAT_EQ(out->samples[static_cast<size_t>(t)], x > y ? 0.5f : -0.5f) << t;
    }
    // Some input streams on every sample, so only the first state is announced.
    EXPECT_EQ(out->states, (std::vector<CapturedState>{{0, 2}}));
}

TEST_F(ComparatorTest, ANewLevelWithStaticInputsIsAnnounced)
{
    UPlug* high = bench.Input(module, u"Hi Out Val");
    bench.SetVolts(a, 0, 2.0f);
    bench.SetVolts(b, 0, 1.0f);
    // The level is a float value in volts set with SetValue, not a held signal.
    bench.SetValue(high, 0, 5.0f);
    bench.SetValue(high, 300, 7.0f);
    bench.Run(600);

    EXPECT_FLOAT_EQ(out->samples[299], 0.5f);
    EXPECT_FLOAT_EQ(out->samples[300], 0.7f);
    EXPECT_FLOAT_EQ(out->samples[599], 0.7f);
    // The level change at 300, with both inputs held, is announced as a new single value, and the
    // module sleeps again after it.
    EXPECT_EQ(out->states, (std::vector<CapturedState>{{0, 1}, {300, 1}}));
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(300));
}

TEST(ClipperAndComparator, PinTables)
{
    std::unique_ptr<ug_base> clipper(CreateModule(registeredType(u"Clipper")));
    EXPECT_EQ(describedPins(*clipper),
              (std::vector<PinRow>{{u"Signal In", 0, DT_VOLTS, u"0", u"", 1},
                                   {u"Hi Limit", 0, DT_VOLTS, u"5", u"", 1},
                                   {u"Lo Limit", 0, DT_VOLTS, u"-2", u"-100, 0, 0, -10", 1},
                                   {u"Signal Out", 1, DT_VOLTS, u"", u"", 0}}));
    std::unique_ptr<ug_base> comparator(CreateModule(registeredType(u"Comparator")));
    // Hi Out Val and Lo Out Val are float pins without the non-linear flag 1 that the volt inputs
    // carry.
    EXPECT_EQ(describedPins(*comparator), (std::vector<PinRow>{{u"Input A", 0, DT_VOLTS, u"8", u"", 1},
                                                               {u"Input B", 0, DT_VOLTS, u"8", u"", 1},
                                                               {u"Output", 1, DT_VOLTS, u"0", u"", 0},
                                                               {u"Hi Out Val", 0, DT_FLOAT, u"5", u"", 0},
                                                               {u"Lo Out Val", 0, DT_FLOAT, u"-5", u"", 0}}));
}

} // namespace clipper_comparator_test
