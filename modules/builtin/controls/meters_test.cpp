#include "engine/core/module_creation.h"
#include "modules/builtin/controls/meters.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace
{
using Readings = std::vector<std::pair<int64_t, float>>;

// At 48 kHz: LED and peak meter update every 8000 samples, the volt meter every 24000 (Regular) or
// 9600 (Fast).
constexpr int64_t kLedInterval = 8000;

Readings readingsOf(const BenchCapture& capture)
{
    Readings readings;
    for (const CapturedValue& value : capture.values)
        readings.emplace_back(value.time, value.As<float>());
    return readings;
}

// One meter of `id` on a bench with its "Signal in" driven and its "patchValue" probed.
struct MeterRig
{
    explicit MeterRig(const char16_t* id, int32_t blockSize = kBenchBlockSize)
        : bench(48000.0f, blockSize), module(bench.AddModule(registeredType(id))),
          input(bench.Input(module, u"Signal in")), reading(bench.Probe(module, u"patchValue"))
    {
    }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* input;
    const BenchCapture& reading;
};
} // namespace

TEST(Meters, DescribeTheirPinsWithTheParameterBoundReadingAsPlugFive)
{
    struct Row
    {
        const char16_t* id;
        size_t pins;
        size_t plugs;
    };
    for (const Row& row : {Row{u"LED Indicator", 8, 6}, Row{u"Peak Meter", 8, 6}, Row{u"Volt Meter", 7, 6}})
    {
        std::unique_ptr<ug_base> meter(CreateModule(registeredType(row.id)));
        const std::vector<PinRow> pins = describedPins(*meter);
        ASSERT_EQ(pins.size(), row.pins) << testNameOf(row.id);
        EXPECT_EQ(pins[5], (PinRow{u"patchValue", 1, DT_FLOAT, u"0", u"", 0x10102}));
        EXPECT_EQ(pins[6], (PinRow{u"patchValue", 1, DT_FLOAT, u"", u"", 0x10502}));

        ModuleTestBench bench;
        ug_base* placed = bench.AddModule(registeredType(row.id));
        EXPECT_EQ(placed->plugs.size(), row.plugs);
        EXPECT_EQ(placed->FindPlugByName(u"patchValue")->index, 5);
        EXPECT_EQ(placed->flags & 0x42, 0x42); // voice-monitor ignore, polyphonic aggregator
    }
    const std::vector<PinRow> led =
        describedPins(*std::unique_ptr<ug_base>(CreateModule(registeredType(u"LED Indicator"))));
    EXPECT_EQ(led[1], (PinRow{u"Threshold", 0, DT_VOLTS, u"3.333", u"100, 0, 10, 0", 0x200}));
    EXPECT_EQ(led[7], (PinRow{u"Show Title On Panel", 0, DT_BOOL, u"1", u"", 0x500}));
}

// A single 4 V sample lights the LED at once (1000); the update after the next one, which saw no
// such sample, sends 0. Updates fall every sample rate / 6 samples.
TEST(LedIndicator, LightsAtOnceAndGoesOutAtTheNextQuietUpdate)
{
    MeterRig rig(u"LED Indicator");
    rig.bench.SetStream(rig.input, 0, [](int64_t t) { return t == 1000 ? 0.4f : 0.0f; });
    rig.bench.Run(5 * kLedInterval);
    EXPECT_EQ(readingsOf(rig.reading), (Readings{{0, 0.0f}, {1000, 1000.0f}, {2 * kLedInterval, 0.0f}}));
}

// Linear: a 5 V peak reads 10 (2 x 0.5 x 10). When the signal stops, the reading falls by 5 per
// update to the new level, then the meter sleeps.
TEST(PeakMeter, LinearReadingFallsByFivePerUpdate)
{
    MeterRig rig(u"Peak Meter");
    rig.bench.SetValue(rig.bench.Input(rig.module, u"Response"), 0, int32_t{ug_peak_meter::kLinear});
    rig.bench.SetStream(rig.input, 0, [](int64_t) { return 0.5f; });
    rig.bench.SetVolts(rig.input, 10000, 0.0f);
    rig.bench.Run(7 * kLedInterval);
    EXPECT_EQ(
        readingsOf(rig.reading),
        (Readings{{0, 0.0f}, {kLedInterval, 10.0f}, {3 * kLedInterval, 5.0f}, {4 * kLedInterval, 0.0f}}));
    EXPECT_TRUE(rig.bench.IsAsleep(rig.module));
}

TEST(PeakMeter, DecibelReadingOfA2Point5VPeak)
{
    MeterRig rig(u"Peak Meter");
    rig.bench.SetStream(rig.input, 0,
                        [](int64_t t) { return 0.25f * std::sin(0.01f * static_cast<float>(t)); });
    rig.bench.Run(2 * kLedInterval);
    const Readings readings = readingsOf(rig.reading);
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings.back().first, kLedInterval);
    EXPECT_NEAR(readings.back().second, (100.0f + 50.0f * std::log10(0.5f)) * 0.1f, 1e-3f);
}

// A reading that is not a number is skipped, and the meter reads on once the signal is sound again.
TEST(PeakMeter, NotANumberDoesNotStickToTheReading)
{
    MeterRig rig(u"Peak Meter");
    rig.bench.SetValue(rig.bench.Input(rig.module, u"Response"), 0, int32_t{ug_peak_meter::kLinear});
    rig.bench.SetStream(rig.input, 0, [](int64_t t) { return t < 9000 ? std::nanf("") : 0.3f; });
    rig.bench.Run(4 * kLedInterval);
    for (const auto& [time, value] : readingsOf(rig.reading))
        EXPECT_TRUE(std::isfinite(value)) << time;
    EXPECT_EQ(readingsOf(rig.reading).back(), (std::pair<int64_t, float>{3 * kLedInterval, 6.0f}));
}

// DC on a static 3 V: every processed range moves the level 5 % of the way; with the Fast rate the
// first update after the start comes after 100 ranges of 96 samples.
TEST(VoltMeter, DcConvergesByFivePercentPerRange)
{
    MeterRig rig(u"Volt Meter");
    rig.bench.SetValue(rig.bench.Input(rig.module, u"Update Rate"), 0, int32_t{5});
    rig.bench.SetVolts(rig.input, 0, 3.0f);
    rig.bench.Run(200000);
    const Readings readings = readingsOf(rig.reading);
    ASSERT_GE(readings.size(), 3u);
    EXPECT_EQ(readings[0], (std::pair<int64_t, float>{0, 0.0f}));
    EXPECT_EQ(readings[1].first, 9600);
    EXPECT_NEAR(readings[1].second, 3.0f * (1.0f - std::pow(0.95f, 100.0f)), 1e-4f);
    for (size_t i = 1; i < readings.size(); ++i)
    {
        EXPECT_EQ(readings[i].first, 9600 * static_cast<int64_t>(i));
        EXPECT_GE(readings[i].second, readings[i - 1].second);
    }
    EXPECT_NEAR(readings.back().second, 3.0f, 1e-5f);
    EXPECT_TRUE(rig.bench.IsAsleep(rig.module));
}

// AC RMS reads the root of the mean square (a 5 V sine: 3.536 V) at the Regular rate, also when the
// engine's ranges are longer than the averaging length. The sine's period (32 samples) divides every
// range, so each range holds whole periods.
TEST(VoltMeter, AcRmsReadsTheRootMeanSquareForEveryRangeLength)
{
    for (int32_t blockSize : {96, 2048})
    {
        MeterRig rig(u"Volt Meter", blockSize);
        rig.bench.SetValue(rig.bench.Input(rig.module, u"Mode"), 0, int32_t{ug_volt_meter::kAcRms});
        rig.bench.SetStream(
            rig.input, 0,
            [](int64_t t)
            { return 0.5f * std::sin(static_cast<float>(2.0 * std::numbers::pi * (t % 32) / 32)); });
        rig.bench.Run(3 * 24000);
        const Readings readings = readingsOf(rig.reading);
        ASSERT_GE(readings.size(), 2u) << blockSize;
        EXPECT_EQ(readings[1].first, 24000);
        for (size_t i = 1; i < readings.size(); ++i)
            EXPECT_NEAR(readings[i].second, 5.0f / std::sqrt(2.0f), 1e-3f) << blockSize << " " << i;
    }
}

TEST(Scope, HasTwoAudioInputsAndDoesNothing)
{
    std::unique_ptr<ug_base> scope(CreateModule(registeredType(u"Scope")));
    EXPECT_EQ(describedPins(*scope), (std::vector<PinRow>{{u"Signal A", 0, DT_VOLTS, u"0", u"", 0x200},
                                                          {u"Signal B", 0, DT_VOLTS, u"0", u"", 0x200}}));
}
