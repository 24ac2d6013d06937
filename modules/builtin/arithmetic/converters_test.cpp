#include "engine/core/module_creation.h"
#include "modules/builtin/arithmetic/converters.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// This file's names stay its own when the tests are compiled together in one unit.
namespace converters_test
{

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;
// Updates at the default 10 Hz, 48 kHz: trunc(48000 / 10.03).
constexpr int64_t kInterval = 4785;

float sine(int64_t t, float amplitude, float hz)
{
    return amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(t) / 48000.0f);
}

// One "FloatToVolts" with "Float In" driven and "Volts Out" probed; tests drive more inputs as needed.
class FloatToVolts : public ::testing::Test
{
protected:
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"FloatToVolts"));
    UPlug* in = bench.Input(module, u"Float In");
    const BenchCapture& out = bench.Probe(module, u"Volts Out");
};

// One "VoltsToFloat2" with "Volts In" driven and "Float Out" probed.
template <typename TestBase> class VoltsToFloat2Bench : public TestBase
{
protected:
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"VoltsToFloat2"));
    UPlug* in = bench.Input(module, u"Volts In");
    const BenchCapture& out = bench.Probe(module, u"Float Out");
};

class VoltsToFloat : public VoltsToFloat2Bench<::testing::Test>
{
};
} // namespace

// --- "FloatToVolts" ---------------------------------------------------------------------------

TEST_F(FloatToVolts, SmoothMoveAt48kHzTakes1500SamplesAndEndsWithASingleValue)
{
    bench.SetValue(in, 0, 0.0f);
    bench.SetValue(in, 1000, 5.0f);
    bench.Run(3200);

    EXPECT_EQ(out.samples[999], 0.0f);
    for (int64_t k = 1; k < 1500; ++k)
        ASSERT_NEAR(out.samples[static_cast<size_t>(999 + k)], 0.5f * static_cast<float>(k) / 1500.0f, 5e-5f)
            << k;
    EXPECT_EQ(out.samples[2499], 0.5f);
    EXPECT_EQ(out.samples[3199], 0.5f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {1000, 2}, {2499, 1}}));
    // Arrival inside the slice at 2496, one more block written, then asleep.
    EXPECT_EQ(bench.SleepTime(module), 2496 + 3 * kBlock);
}

TEST_F(FloatToVolts, ValueAtTimeZeroIsWrittenAtOnce)
{
    bench.SetValue(in, 0, 5.0f);
    bench.Run(500);

    for (float sample : out.samples)
        ASSERT_EQ(sample, 0.5f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_EQ(bench.SleepTime(module), 3 * kBlock);
}

TEST_F(FloatToVolts, FastSmoothingMovesInFourSamples)
{
    UPlug* smoothing = bench.Input(module, u"Smoothing");
    bench.SetValue(smoothing, 0, int32_t{1});
    bench.SetValue(in, 0, 0.0f);
    bench.SetValue(in, 190, 5.0f); // the move crosses the block boundary at 192
    bench.Run(600);

    EXPECT_EQ((std::vector<float>(out.samples.begin() + 189, out.samples.begin() + 195)),
              (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.5f}));
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {190, 2}, {193, 1}}));
    EXPECT_EQ(bench.SleepTime(module), 192 + 3 * kBlock);
}

TEST_F(FloatToVolts, NoSmoothingJumpsAndSmoothingChangesWaitForTheNextValue)
{
    UPlug* smoothing = bench.Input(module, u"Smoothing");
    bench.SetValue(smoothing, 0, int32_t{0});
    bench.SetValue(in, 0, 1.0f);
    bench.SetValue(in, 150, 3.0f);
    bench.SetValue(smoothing, 600, int32_t{1});
    bench.Run(800);

    EXPECT_FLOAT_EQ(out.samples[149], 0.1f);
    EXPECT_FLOAT_EQ(out.samples[150], 0.3f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {150, 1}}));
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST_F(FloatToVolts, TheSameValueAgainAnnouncesNothing)
{
    bench.SetValue(in, 0, 2.0f);
    bench.SetValue(in, 700, 2.0f);
    bench.Run(1000);

    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_TRUE(bench.IsAsleep(module));
    EXPECT_FLOAT_EQ(out.samples[999], 0.2f);
}

// --- "VoltsToFloat", "VoltsToFloat2" ----------------------------------------------------------

TEST_F(VoltsToFloat, StaticInputIsSentOnceThenTheModuleSleeps)
{
    bench.SetVolts(in, 0, 3.0f);
    bench.Run(3 * kInterval);

    ASSERT_EQ(out.values.size(), 1u);
    EXPECT_EQ(out.values[0].time, 0);
    EXPECT_FLOAT_EQ(out.values[0].As<float>(), 3.0f);
    // The update after the interval finds nothing new and the module sleeps in that slice.
    EXPECT_EQ(bench.SleepTime(module), kInterval / kBlock * kBlock);
}

TEST_F(VoltsToFloat, ANewStaticValueWakesTheModuleForOneMoreUpdate)
{
    bench.SetVolts(in, 0, 3.0f);
    bench.SetVolts(in, 10000, -4.0f);
    bench.Run(30000);

    ASSERT_EQ(out.values.size(), 2u);
    EXPECT_EQ(out.values[1].time, 10000 + kInterval);
    EXPECT_FLOAT_EQ(out.values[1].As<float>(), -4.0f);
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST_F(VoltsToFloat, UpdatesFollowTheDefaultRateBeforeAnyUpdateRateValue)
{
    bench.Input(module, u"Update Rate"); // driven, but no value arrives
    bench.SetStream(in, 0, [](int64_t t) { return 0.001f * static_cast<float>(t % 1000); });
    bench.Run(3 * kInterval + 1);

    ASSERT_EQ(out.values.size(), 4u);
    for (size_t i = 0; i < out.values.size(); ++i)
        EXPECT_EQ(out.values[i].time, static_cast<int64_t>(i) * kInterval);
}

TEST_F(VoltsToFloat, UpdateRateSetsTheInterval)
{
    UPlug* rate = bench.Input(module, u"Update Rate");
    bench.SetValue(rate, 0, int32_t{60});
    bench.SetStream(in, 0, [](int64_t t) { return 0.001f * static_cast<float>(t % 1000); });
    bench.Run(2000);

    ASSERT_GE(out.values.size(), 2u);
    EXPECT_EQ(out.values[1].time, 799); // trunc(48000 / 60.03)
}

namespace
{
struct DetectorCase
{
    int32_t response;
    bool sine;      // a 1 kHz sine of this amplitude, else a constant
    float level;    // float units
    float expected; // the last value sent after one second
    float tolerance;
};

class Detector : public VoltsToFloat2Bench<::testing::TestWithParam<DetectorCase>>
{
};
} // namespace

TEST_P(Detector, SettlesOnTheValueOfAKnownSignal)
{
    const DetectorCase& c = GetParam();
    UPlug* response = bench.Input(module, u"Response");
    bench.SetValue(response, 0, c.response);
    bench.SetStream(in, 0, [&](int64_t t) { return c.sine ? sine(t, c.level, 1000.0f) : c.level; });
    bench.Run(48000);

    ASSERT_FALSE(out.values.empty());
    EXPECT_NEAR(out.values.back().As<float>(), c.expected, c.tolerance);
}

// 5 V constant: 5 V RMS and average, -6.02 dB peak, VU and PPM read the RMS level + 3 dB.
// 5 V sine: 3.536 V RMS, average 0, peak -6.02 dB (within the release between peaks).
INSTANTIATE_TEST_SUITE_P(
    VoltsToFloat, Detector,
    ::testing::Values(DetectorCase{0, false, 0.5f, -3.02f, 0.01f},  // dB VU
                      DetectorCase{1, false, 0.5f, -3.02f, 0.01f},  // dB PPM
                      DetectorCase{2, false, 0.5f, -6.02f, 0.01f},  // dB Peak
                      DetectorCase{3, false, 0.5f, 6.02f, 0.01f},   // dB HeadRoom
                      DetectorCase{5, false, -0.3f, -3.0f, 0.01f},  // Volts DC Average (signed)
                      DetectorCase{6, false, -0.3f, 3.0f, 0.01f},   // Volts RMS
                      DetectorCase{2, false, 0.0f, -160.0f, 1e-3f}, // silence in dB
                      DetectorCase{0, true, 0.5f, -6.02f, 0.1f},    // dB VU of a sine
                      DetectorCase{2, true, 0.5f, -6.02f, 0.2f},    // dB Peak of a sine
                      DetectorCase{5, true, 0.5f, 0.0f, 0.02f},     // Volts DC Average of a sine
                      DetectorCase{6, true, 0.5f, 3.5355f, 0.05f}), // Volts RMS of a sine
    [](const ::testing::TestParamInfo<DetectorCase>& info)
    {
        return "Response" + std::to_string(info.param.response) +
               (info.param.sine ? "_sine_" : "_constant_") + std::to_string(info.index);
    });

TEST_F(VoltsToFloat, ClipDetectReportsPeriodsThatReachedTenVolts)
{
    UPlug* response = bench.Input(module, u"Response");
    bench.SetValue(response, 0, int32_t{7});
    // One sample at -10 V in the second update period only.
    bench.SetStream(in, 0, [](int64_t t) { return t == kInterval + 100 ? -1.0f : 0.5f; });
    bench.Run(4 * kInterval);

    ASSERT_EQ(out.values.size(), 3u);
    EXPECT_EQ(out.values[0].time, 0);
    EXPECT_FLOAT_EQ(out.values[0].As<float>(), 0.0f);
    EXPECT_EQ(out.values[1].time, 2 * kInterval);
    EXPECT_FLOAT_EQ(out.values[1].As<float>(), 10.0f);
    EXPECT_EQ(out.values[2].time, 3 * kInterval);
    EXPECT_FLOAT_EQ(out.values[2].As<float>(), 0.0f);
}

TEST_F(VoltsToFloat, RunawayDetectorStateStartsAgainFromZero)
{
    UPlug* response = bench.Input(module, u"Response");
    bench.SetValue(response, 0, int32_t{2});
    bench.SetStream(in, 0, [](int64_t t) { return t < 2000 ? std::nanf("") : 0.5f; });
    bench.Run(3 * kInterval);

    ASSERT_FALSE(out.values.empty());
    EXPECT_NEAR(out.values.back().As<float>(), -6.02f, 0.05f);
}

TEST_F(VoltsToFloat, OnlyTheFirstConverterIsAPolyphonicAggregator)
{
    std::unique_ptr<ug_base> first(CreateModule(registeredType(u"VoltsToFloat")));
    std::unique_ptr<ug_base> second(CreateModule(registeredType(u"VoltsToFloat2")));
    EXPECT_EQ(first->flags & (module_flags::kVoiceMonitorIgnore | module_flags::kPolyphonicAggregator),
              module_flags::kVoiceMonitorIgnore | module_flags::kPolyphonicAggregator);
    EXPECT_EQ(second->flags & (module_flags::kVoiceMonitorIgnore | module_flags::kPolyphonicAggregator),
              module_flags::kVoiceMonitorIgnore);
}

TEST(Converters, StaticRecordPinsBindInDocumentOrder)
{
    ModuleTestBench bench;
    ug_base* toVolts = bench.AddModule(registeredType(u"FloatToVolts"));
    ug_base* toFloat = bench.AddModule(registeredType(u"VoltsToFloat"));
    ASSERT_EQ(toVolts->plugs.size(), 3u);
    ASSERT_EQ(toFloat->plugs.size(), 4u);
    EXPECT_EQ(toVolts->plugs[1]->datatype, DT_FLOAT);
    EXPECT_EQ(toVolts->plugs[2]->datatype, DT_VOLTS);
    EXPECT_EQ(toFloat->plugs[0]->datatype, DT_VOLTS);
    EXPECT_EQ(toFloat->plugs[3]->datatype, DT_FLOAT);

    // A float value through both converters comes back as the same float.
    UPlug* in = bench.Input(toVolts->plugs[1]);
    bench.Connect(toVolts->plugs[2], toFloat->plugs[0]);
    const BenchCapture& out = bench.Probe(toFloat->plugs[3]);
    bench.SetValue(in, 0, 7.5f);
    bench.Run(1000);
    ASSERT_FALSE(out.values.empty());
    EXPECT_FLOAT_EQ(out.values.back().As<float>(), 7.5f);
}

} // namespace converters_test
