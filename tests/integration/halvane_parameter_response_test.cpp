// How quickly the parameters of "Halvane 64X" reach the audio: the built VST3 bundle renders a steady
// input while the host steps one parameter at a known sample, sent as hosts send a jump (the old
// value and the new one on adjacent samples), and the channel's gain must be half way to its new
// value within 2 ms of that sample, without a step of its own (no sample moves it by more than a
// tenth of the way) and settled within 5 ms. The same holds for a step among other points of its
// host block and in long host blocks. A queue is a piecewise-linear curve: a ramp sent as one point
// per block, or as a point on every sample, or a step sent as the old value at the block's start and
// the new one at its sample, is heard along its line after no more than 1 ms of de-click delay. A
// host value outside 0..1 is clamped, and one that is not finite is absent.

#include "tests/integration/testing/halvane_curves.h"
#include "tools/halvane/halvane_design.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace halvane_parameter_response_test
{

namespace
{
using namespace halvane;
using integration_testing::curveEntry;

constexpr double kRate = 48000.0;
constexpr float kInput = 0.5f;
// LFO 1 (1 Hz) is at the top of its cycle a quarter second in, where the modulation hardly moves
// for a few milliseconds.
constexpr int64_t kStep = 12000;
constexpr int64_t kHalfWayWithin = 96;  // 2 ms
constexpr int64_t kSettledWithin = 240; // 5 ms
constexpr int64_t kFrames = kStep + 2 * kSettledWithin;

// Host blocks as Ardour plays automation: each step of it is a queue of three points, the old value
// at the block's first sample, the new one at the step's and again at the block's last.
constexpr int kLongBlock = 1024;
constexpr int64_t kStepBlockStart = kStep / kLongBlock * kLongBlock;
constexpr int64_t kStepBlockEnd = kStepBlockStart + kLongBlock - 1;
static_assert(kStepBlockStart < kStep - kHalfWayWithin && kStep + kHalfWayWithin < kStepBlockEnd);

struct StepCase
{
    const char* name;
    std::vector<host::ParameterChange> setting; // from the first sample, or points around the step
    host::ParameterChange step;                 // at kStep
    double from;                                // the value before it, at kStep - 1
    int channel;
    int hostBlock = 512;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

// A channel's gain under `changes`, in host blocks of `hostBlock` samples, sample by sample, over
// `frames` samples.
std::vector<float> renderGain(const std::vector<host::ParameterChange>& changes, int hostBlock, int channel,
                              int64_t frames = kFrames)
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(module.factory(), *context.get());
    host::AudioData input;
    input.sampleRate = kRate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(frames), kInput));
    host::RenderSettings settings;
    settings.blockSizes = {hostBlock};
    settings.changes = changes;
    const host::AudioData output = host::render(instance, *context.get(), input, settings);
    std::vector<float> gain = output.channels.at(static_cast<size_t>(channel));
    for (float& g : gain)
        g /= kInput;
    return gain;
}

host::ParameterChange at(int64_t sample, int tag, double normalised)
{
    return {sample, static_cast<vst3::ParamID>(tag), normalised};
}

std::vector<float> renderGain(const StepCase& c)
{
    std::vector<host::ParameterChange> changes = c.setting;
    changes.push_back(at(c.step.sample - 1, static_cast<int>(c.step.id), c.from));
    changes.push_back(c.step);
    return renderGain(changes, c.hostBlock, c.channel);
}

class HalvaneParameterResponse : public testing::TestWithParam<StepCase>
{
};

TEST_P(HalvaneParameterResponse, AStepReachesTheAudioWithin2MsAndGlidesWithin5Ms)
{
    const StepCase& c = GetParam();
    const std::vector<float> gain = renderGain(c);
    const auto sample = [&](int64_t t) { return gain[static_cast<size_t>(t)]; };
    const float before = sample(kStep - 1);
    const float after = sample(kFrames - 1);
    const float way = after - before;
    ASSERT_GT(std::fabs(way), 0.2f) << c.name << ": the step does not move the gain";
    for (int64_t t = kStep - kSettledWithin; t < kStep; ++t)
        ASSERT_NEAR(sample(t), before, 0.01f * std::fabs(way))
            << c.name << ": moved before its sample, at " << t;

    int64_t halfWay = -1;
    for (int64_t t = kStep; t < kFrames && halfWay < 0; ++t)
    {
        if ((sample(t) - before) / way >= 0.5f)
            halfWay = t;
    }
    ASSERT_GE(halfWay, 0) << c.name;
    EXPECT_LE(halfWay - kStep, kHalfWayWithin)
        << c.name << ": half way after " << halfWay - kStep << " samples";

    float largestMove = 0.0f;
    for (int64_t t = kStep; t < kFrames; ++t)
        largestMove = std::max(largestMove, std::fabs(sample(t) - sample(t - 1)));
    EXPECT_LT(largestMove, 0.1f * std::fabs(way)) << c.name << ": a step, not a glide";
    for (int64_t t = kStep + kSettledWithin; t < kFrames; ++t)
        ASSERT_NEAR(sample(t), after, 0.01f * std::fabs(way)) << c.name << ": still gliding at " << t - kStep;
}

INSTANTIATE_TEST_SUITE_P(
    Halvane, HalvaneParameterResponse,
    testing::Values(
        StepCase{"Level1Down", {}, at(kStep, levelParameter(0), 0.0), 1.0, 0},
        StepCase{"Level1Up", {at(0, levelParameter(0), 0.1)}, at(kStep, levelParameter(0), 1.0), 0.1, 0},
        // From no modulation to full depth at the top of the cycle: from unity to silence.
        StepCase{"Lfo1Depth", {at(0, depthParameter(0), 0.0)}, at(kStep, depthParameter(0), 0.5), 0.0, 0},
        // Across 100 %, where the amount changes from one way of working it out to the other: from
        // 40 % to 160 % and back (at the top of the cycle, from 0.6 to silence).
        StepCase{"Lfo1DepthAcross100Up",
                 {at(0, depthParameter(0), 0.2)},
                 at(kStep, depthParameter(0), 0.8),
                 0.2,
                 0},
        StepCase{"Lfo1DepthAcross100Down",
                 {at(0, depthParameter(0), 0.8)},
                 at(kStep, depthParameter(0), 0.2),
                 0.8,
                 0},
        // At the top of the cycle "Bounce" is silent at the default depth, the plain modulation half
        // way down: from the one to the other.
        StepCase{"Bank1CurveAmount",
                 {at(0, bankShapeParameter(0), curveEntry("Bounce"))},
                 at(kStep, curveAmountParameter(0), 0.0),
                 1.0,
                 0},
        StepCase{"Level1DownAmidItsBlocksPoints",
                 {at(kStepBlockStart, levelParameter(0), 1.0), at(kStepBlockEnd, levelParameter(0), 0.0)},
                 at(kStep, levelParameter(0), 0.0),
                 1.0,
                 0,
                 kLongBlock},
        StepCase{"Lfo1DepthUpAmidItsBlocksPoints",
                 {at(0, depthParameter(0), 0.0), at(kStepBlockStart, depthParameter(0), 0.0),
                  at(kStepBlockEnd, depthParameter(0), 0.5)},
                 at(kStep, depthParameter(0), 0.5),
                 0.0,
                 8,
                 kLongBlock},
        // In blocks of 4,096 samples the jump lands on its sample all the same.
        StepCase{"Level1DownInLongBlocks", {}, at(kStep, levelParameter(0), 0.0), 1.0, 0, 4096}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// "Level 1" from unity to silence over one host block of 1,024 samples, a point on every sample. The
// level the channel hears (its gain over the gain without the ramp) follows the ramp: never ahead
// of it and never more than 2 ms behind, not held until the block's end.
TEST(HalvaneParameterRamp, APointOnEverySampleOfABlockArrivesAsARamp)
{
    const auto level = [](int64_t t)
    { return std::clamp(1.0 - static_cast<double>(t - kStepBlockStart + 1) / kLongBlock, 0.0, 1.0); };
    std::vector<host::ParameterChange> ramp;
    for (int64_t t = kStepBlockStart; t <= kStepBlockEnd; ++t)
        ramp.push_back(at(t, levelParameter(0), level(t)));
    const std::vector<float> plain = renderGain({}, kLongBlock, 0);
    const std::vector<float> ramped = renderGain(ramp, kLongBlock, 0);

    constexpr double kTolerance = 0.01;
    for (int64_t t = kStepBlockStart; t < kStepBlockEnd + kHalfWayWithin; ++t)
    {
        const size_t i = static_cast<size_t>(t);
        ASSERT_GT(plain[i], 0.5f);
        const double heard = ramped[i] / plain[i];
        ASSERT_GE(heard, level(t) - kTolerance) << "ahead of the ramp at " << t - kStepBlockStart;
        ASSERT_LE(heard, level(t - kHalfWayWithin) + kTolerance)
            << "more than 2 ms behind the ramp at " << t - kStepBlockStart;
    }
}

// A ramp of "Level 1" from unity down to silence, sent by a host in blocks of `hostBlock` samples:
// the line runs from 1 at sample `lineStart` to 0 at `lineEnd`.
struct RampCase
{
    const char* name;
    int hostBlock;
    std::vector<host::ParameterChange> points;
    int64_t lineStart;
    int64_t lineEnd;
};

void PrintTo(const RampCase& c, std::ostream* os)
{
    *os << c.name;
}

// Where the ramps start: the start of a block of every size below.
constexpr int64_t kRampStart = 8192;

// A ramp over four host blocks, sent as a host sends a ramp of constant slope: one point on each
// block's last sample.
RampCase overFourBlocks(int hostBlock)
{
    std::vector<host::ParameterChange> points;
    for (int b = 1; b <= 4; ++b)
        points.push_back(at(kRampStart + int64_t{b} * hostBlock - 1, levelParameter(0), 1.0 - b / 4.0));
    return {"", hostBlock, points, kRampStart - 1, kRampStart + 4 * int64_t{hostBlock} - 1};
}

RampCase named(const char* name, RampCase c)
{
    c.name = name;
    return c;
}

// A ramp of 1,024 samples with a point on every sample, inside a block of 4,096.
RampCase denseRampInALongBlock()
{
    constexpr int64_t kFrom = kRampStart + 1000;
    std::vector<host::ParameterChange> points;
    for (int64_t t = kFrom; t < kFrom + 1024; ++t)
        points.push_back(at(t, levelParameter(0), 1.0 - static_cast<double>(t - kFrom + 1) / 1024));
    return {"DenseRampOf1024InBlocksOf4096", 4096, points, kFrom - 1, kFrom + 1023};
}

// A step as Ardour sends it in a block of 1,024: the old value at the block's first sample, the new
// one at the step's and again at the block's last. The curve through those points ramps from the
// block's start to the step.
RampCase stepPattern()
{
    return {"StepPatternRampsFromTheBlocksStart",
            kLongBlock,
            {at(kStepBlockStart, levelParameter(0), 1.0), at(kStep, levelParameter(0), 0.0),
             at(kStepBlockEnd, levelParameter(0), 0.0)},
            kStepBlockStart,
            kStep};
}

class HalvaneParameterCurve : public testing::TestWithParam<RampCase>
{
};

// The level the channel hears (its gain over the gain without the ramp) is never more than 1 % of
// the range ahead of the line, nor more than 1 % behind where the line stood 1 ms before.
TEST_P(HalvaneParameterCurve, ARampFollowsItsLineWithin1PercentAfterAtMost1Ms)
{
    const RampCase& c = GetParam();
    constexpr int64_t kDeClickDelay = 48; // 1 ms
    constexpr double kTolerance = 0.01;
    const int64_t frames = c.lineEnd + 4 * kDeClickDelay;
    const auto level = [&](int64_t t)
    {
        return std::clamp(1.0 - static_cast<double>(t - c.lineStart) /
                                    static_cast<double>(c.lineEnd - c.lineStart),
                          0.0, 1.0);
    };
    const std::vector<float> plain = renderGain({}, c.hostBlock, 0, frames);
    const std::vector<float> ramped = renderGain(c.points, c.hostBlock, 0, frames);
    for (int64_t t = c.lineStart - kDeClickDelay; t < frames; ++t)
    {
        const size_t i = static_cast<size_t>(t);
        ASSERT_GT(plain[i], 0.4f);
        const double heard = ramped[i] / plain[i];
        ASSERT_GE(heard, level(t) - kTolerance) << c.name << ": ahead of the line at " << t - c.lineStart;
        ASSERT_LE(heard, level(t - kDeClickDelay) + kTolerance)
            << c.name << ": more than 1 ms behind the line at " << t - c.lineStart;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HalvaneParameterCurve,
                         testing::Values(named("OverFourBlocksOf256", overFourBlocks(256)),
                                         named("OverFourBlocksOf1024", overFourBlocks(1024)),
                                         named("OverFourBlocksOf4096", overFourBlocks(4096)),
                                         denseRampInALongBlock(), stepPattern()),
                         [](const testing::TestParamInfo<RampCase>& info)
                         { return std::string(info.param.name); });

// A faulty automation point: values outside 0..1 play as the nearest end of the range, and a value
// that is not finite is absent, so "Level 1" keeps the half level it had; the output stays finite.
TEST(HalvaneHostValues, AQueuePointIsClampedAndANonFiniteOneIsAbsent)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct
    {
        double sent;
        double heard;
    } cases[] = {{5.0, 1.0}, {-3.0, 0.0}, {kNaN, 0.5}, {kInf, 0.5}, {-kInf, 0.5}};
    const std::vector<float> plain = renderGain({}, 512, 0);
    for (const auto& c : cases)
    {
        const std::vector<float> gain =
            renderGain({at(0, levelParameter(0), 0.5), at(kStep, levelParameter(0), c.sent)}, 512, 0);
        for (size_t i = 0; i < gain.size(); ++i)
            ASSERT_TRUE(std::isfinite(gain[i])) << c.sent << " at " << i;
        for (size_t i = 0; i < gain.size(); ++i)
            ASSERT_LE(gain[i], plain[i] * 1.001f) << c.sent << ": louder than unity at " << i;
        const size_t last = gain.size() - 1;
        EXPECT_NEAR(gain[last] / plain[last], c.heard, 0.01) << c.sent;
    }
}

} // namespace

} // namespace halvane_parameter_response_test
