// "Halvane 64X" as a host meets it: the built plug-in with its shaper pack, through the command-line
// host. A steady input on every channel comes out at the level the design gives that channel over
// time (tools/halvane/halvane_design.h): with the default parameters, channel c moves between
// 1 - depth and 1 at the rate of LFO (c mod 8); a channel level of 0 silences that channel alone;
// another curve for a bank changes the modulation of its sixteen channels alone; the shape
// interpolation reaches the waveshapers of every curve; a bank's curve amount blends
// its curve with the plain modulation, at once or from the next start of LFO 1's cycle.

#include "tools/halvane/halvane_design.h"
#include "tools/host/testing/host_run.h"
#include "tools/host/wave_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace halvane;
using host_testing::run;

constexpr int kRate = 12000;
constexpr int64_t kFrames = 4 * kRate;
constexpr float kInput = 0.5f;
// The sliders start at their defaults; leave the first moments out of the measurements.
constexpr int64_t kSettled = kRate / 10;

// One host parameter change: normalised `value` for tag `tag` from sample `at`.
struct Setting
{
    int tag;
    double value;
    int64_t at = 0;
};

// Every channel's level over time: the output for a steady input of `kInput`, divided by it.
std::vector<std::vector<float>> renderLevels(const std::vector<Setting>& settings)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    static int renders = 0;
    const std::string out = std::string(TS_TEST_OUTPUT_DIR) + "/halvane_" + std::to_string(::getpid()) + "_" +
                            std::to_string(renders++) + ".wav";
    std::vector<std::string> args = {"render",     TS_VST3_BUNDLE,
                                     "--signal",   "dc:0.5",
                                     "--channels", std::to_string(kChannels),
                                     "--frames",   std::to_string(kFrames),
                                     "--rate",     std::to_string(kRate),
                                     "--block",    "512",
                                     "--out",      out,
                                     "--quiet"};
    for (const Setting& s : settings)
    {
        args.push_back("--set");
        args.push_back(std::to_string(s.tag) + "=" + std::to_string(s.value) + "@" + std::to_string(s.at));
    }
    const host_testing::HostRun r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::vector<float>> levels = host::readWave(out).channels;
    std::filesystem::remove(out);
    for (std::vector<float>& channel : levels)
    {
        for (float& x : channel)
            x /= kInput;
    }
    return levels;
}

const std::vector<std::vector<float>>& defaultLevels()
{
    static const std::vector<std::vector<float>> levels = renderLevels({});
    return levels;
}

// The measured modulation of one channel after it settled.
struct Modulation
{
    float lowest;
    float highest;
    double rateHz; // from the rising crossings of the middle level
    double mean;   // over whole cycles
};

Modulation measure(const std::vector<float>& level)
{
    Modulation m{};
    const auto begin = level.begin() + kSettled;
    m.lowest = *std::min_element(begin, level.end());
    m.highest = *std::max_element(begin, level.end());
    const float middle = 0.5f * (m.lowest + m.highest);
    std::vector<int64_t> rising;
    for (auto t = static_cast<size_t>(kSettled) + 1; t < level.size(); ++t)
    {
        if (level[t - 1] < middle && level[t] >= middle)
            rising.push_back(static_cast<int64_t>(t));
    }
    if (rising.size() < 2)
        return m;
    const auto cycles = static_cast<double>(rising.size() - 1);
    m.rateHz = cycles * kRate / static_cast<double>(rising.back() - rising.front());
    m.mean = std::accumulate(level.begin() + rising.front(), level.begin() + rising.back(), 0.0) /
             static_cast<double>(rising.back() - rising.front());
    return m;
}

// Expects channel `c` (from 0) of `levels` to move between `lowest` and `highest` at its LFO's
// default rate.
void expectModulation(const std::vector<std::vector<float>>& levels, int c, double lowest, double highest)
{
    const Modulation m = measure(levels[c]);
    const double rate = kDefaultRatesHz[static_cast<size_t>(lfoOfChannel(c))];
    EXPECT_NEAR(m.highest, highest, 0.01) << "channel " << c + 1;
    EXPECT_NEAR(m.lowest, lowest, 0.01) << "channel " << c + 1;
    EXPECT_NEAR(m.rateHz, rate, 0.01 * rate) << "channel " << c + 1;
}

double normalisedEntry(int entry)
{
    return static_cast<double>(entry) / static_cast<double>(kCurves.size() - 1);
}

// The setting that gives bank `bank` the curve named `name`.
Setting curveForBank(int bank, std::string_view name)
{
    for (size_t i = 0; i < kCurves.size(); ++i)
    {
        if (name == kCurves[i].name)
            return {bankShapeParameter(bank), normalisedEntry(static_cast<int>(i))};
    }
    ADD_FAILURE() << "no curve " << name;
    return {bankShapeParameter(bank), 0.0};
}

TEST(HalvaneEffect, ListsItsBusesAndTheParametersOfTheDesign)
{
    const host_testing::HostRun r = run({"list", TS_VST3_BUNDLE});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Audio inputs: 64\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Audio outputs: 64\n"), std::string::npos);
    // Name, shown default with its unit and steps of a parameter of each kind, at its tag; no other parameter
    // of the patch (the host-visible MIDI controllers follow from 10000 on; a VST3 host lists the
    // preset files itself and gets no program-change parameter).
    const std::vector<std::string> rows = {
        "  id 0 \"Level 1\" = 1.000000 (10.000000), steps 0, default 1.000000, flags 0x1",
        "  id 63 \"Level 64\" = 1.000000 (10.000000), steps 0",
        "  id 64 \"LFO 1 Rate\" = 0.047619 (1.000000 Hz), steps 0",
        "  id 71 \"LFO 8 Rate\" = 0.248120 (5.000000 Hz), steps 0",
        "  id 72 \"LFO 1 Depth\" = 0.250000 (50.000000 %), steps 0",
        "  id 80 \"Bank 1 Shape\" = 0.000000 (Linear), steps 7",
        "  id 83 \"Bank 4 Shape\" = 0.000000 (Linear), steps 7",
        "  id 84 \"Shape Interpolation\" = 0.000000 (Linear), steps 2, default 0.000000, flags 0x9",
        "  id 85 \"Bank 1 Curve Amount\" = 1.000000 (100.000000 %), steps 0",
        "  id 89 \"Curve Amount Sync\" = 0.000000 (Free), steps 1, default 0.000000, flags 0x9",
        "  id 10000 \"MIDI CC    0\"",
    };
    EXPECT_EQ(r.out.find("  id " + std::to_string(kParameterCount) + " "), std::string::npos);
    EXPECT_EQ(r.out.find("  id 9999 "), std::string::npos);
    for (const std::string& row : rows)
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
}

TEST(HalvaneEffect, WithDefaultParametersEveryChannelMovesAtItsLfosRateAndDepth)
{
    const std::vector<std::vector<float>>& levels = defaultLevels();
    ASSERT_EQ(levels.size(), static_cast<size_t>(kChannels));
    const double depth = kDefaultDepthPercent / 100.0;
    for (int c = 0; c < kChannels; ++c)
    {
        ASSERT_EQ(levels[c].size(), static_cast<size_t>(kFrames));
        expectModulation(levels, c, 1.0 - depth, 1.0);
        // A sine: the mean over whole cycles lies in the middle.
        EXPECT_NEAR(measure(levels[c]).mean, 1.0 - depth / 2.0, 0.01) << "channel " << c + 1;
    }
}

TEST(HalvaneEffect, AChannelLevelOfZeroSilencesThatChannelAlone)
{
    constexpr int kSilenced = 37;
    const std::vector<std::vector<float>> levels = renderLevels({{levelParameter(kSilenced), 0.0}});
    ASSERT_EQ(levels.size(), static_cast<size_t>(kChannels));
    for (int c = 0; c < kChannels; ++c)
    {
        if (c != kSilenced)
        {
            EXPECT_EQ(levels[c], defaultLevels()[c]) << "channel " << c + 1;
            continue;
        }
        const auto loudest = std::max_element(levels[c].begin() + kSettled, levels[c].end(),
                                              [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(*loudest, 0.0f);
    }
}

TEST(HalvaneEffect, AnotherCurveForABankChangesTheModulationOfItsChannelsAlone)
{
    // "Bounce" dips to silence in the middle of its range, which the default depth reaches.
    constexpr int kBank = 2;
    const std::vector<std::vector<float>> levels = renderLevels({curveForBank(kBank, "Bounce")});
    ASSERT_EQ(levels.size(), static_cast<size_t>(kChannels));
    for (int c = 0; c < kChannels; ++c)
    {
        if (bankOfChannel(c) != kBank)
        {
            EXPECT_EQ(levels[c], defaultLevels()[c]) << "channel " << c + 1;
            continue;
        }
        expectModulation(levels, c, 0.0, 1.0);
    }
}

TEST(HalvaneEffect, ShapeInterpolationReachesTheWaveshapersOfEveryCurve)
{
    // "Soft" has nodes between its ends, so a spline draws it otherwise than straight lines do.
    const Setting soft = curveForBank(0, "Soft");
    const std::vector<std::vector<float>> straight = renderLevels({soft});
    const std::vector<std::vector<float>> spline = renderLevels({soft, {kInterpolationParameter, 0.5}});
    ASSERT_EQ(straight.size(), static_cast<size_t>(kChannels));
    ASSERT_EQ(spline.size(), static_cast<size_t>(kChannels));
    for (int c = 0; c < kChannelsPerBank; ++c)
    {
        EXPECT_NE(spline[c], straight[c]) << "channel " << c + 1;
        const Modulation m = measure(spline[c]);
        EXPECT_NEAR(m.highest, 1.0, 0.01) << "channel " << c + 1;
        EXPECT_GT(m.lowest, 0.0f) << "channel " << c + 1;
    }
}

// The samples [from, to) of channel `c`.
std::vector<float> window(const std::vector<std::vector<float>>& levels, int c, int64_t from, int64_t to)
{
    return {levels[c].begin() + from, levels[c].begin() + to};
}

TEST(HalvaneEffect, ABanksCurveAmountBlendsItsCurveWithThePlainModulation)
{
    constexpr int kBank = 1;
    const Setting bounce = curveForBank(kBank, "Bounce");
    const std::vector<std::vector<float>> plain = renderLevels({bounce, {curveAmountParameter(kBank), 0.0}});
    const std::vector<std::vector<float>> half = renderLevels({bounce, {curveAmountParameter(kBank), 0.5}});
    ASSERT_EQ(plain.size(), static_cast<size_t>(kChannels));
    ASSERT_EQ(half.size(), static_cast<size_t>(kChannels));
    const double depth = kDefaultDepthPercent / 100.0;
    for (int c = 0; c < kChannels; ++c)
    {
        if (bankOfChannel(c) != kBank)
        {
            EXPECT_EQ(plain[c], defaultLevels()[c]) << "channel " << c + 1;
            continue;
        }
        expectModulation(plain, c, 1.0 - depth, 1.0);
        // Half way between "Bounce" (down to silence at the default depth) and the plain dip.
        const Modulation m = measure(half[c]);
        EXPECT_NEAR(m.lowest, (1.0 - depth) / 2.0, 0.02) << "channel " << c + 1;
        EXPECT_NEAR(m.highest, 1.0, 0.01) << "channel " << c + 1;
    }
}

TEST(HalvaneEffect, SyncedCurveAmountChangesWaitForTheStartOfLfo1sNextCycle)
{
    // LFO 1 runs at 1 Hz from the first sample: a change at 1.5 s lands at 2 s when synchronised.
    constexpr int kBank = 0;
    constexpr int64_t kChange = 3 * kRate / 2;
    constexpr int64_t kCycleStart = 2 * kRate;
    const Setting bounce = curveForBank(kBank, "Bounce");
    const Setting plainFromChange{curveAmountParameter(kBank), 0.0, kChange};
    const std::vector<std::vector<float>> unchanged = renderLevels({bounce});
    const std::vector<std::vector<float>> free = renderLevels({bounce, plainFromChange});
    const std::vector<std::vector<float>> synced =
        renderLevels({bounce, plainFromChange, {kCurveAmountSyncParameter, 1.0}});
    for (int c = 0; c < kChannelsPerBank; ++c)
    {
        const int64_t settledAfterChange = kChange + kRate / 10;
        EXPECT_NE(window(free, c, settledAfterChange, kCycleStart),
                  window(unchanged, c, settledAfterChange, kCycleStart))
            << "channel " << c + 1;
        EXPECT_EQ(window(synced, c, kSettled, kCycleStart), window(unchanged, c, kSettled, kCycleStart))
            << "channel " << c + 1;
        // Once both took the change, they agree.
        const std::vector<float> late = window(synced, c, kCycleStart + kRate / 2, kFrames);
        const std::vector<float> freeLate = window(free, c, kCycleStart + kRate / 2, kFrames);
        for (size_t i = 0; i < late.size(); ++i)
            ASSERT_NEAR(late[i], freeLate[i], 1e-4) << "channel " << c + 1 << " sample " << i;
    }
}
} // namespace
