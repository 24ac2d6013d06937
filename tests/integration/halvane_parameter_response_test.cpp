// How quickly the parameters of "Halvane 64X" reach the audio: the built VST3 bundle renders a steady
// input while the host steps one parameter at a known sample, and the channel's gain must be half way
// to its new value within 2 ms of that sample, without a step of its own (no sample moves it by more
// than a tenth of the way) and settled within 5 ms. The same holds for a step among other points of
// its host block, and a host setting a parameter on every sample of a block hears a ramp.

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
#include <ostream>
#include <string>
#include <vector>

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
    int channel;
    int hostBlock = 512;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

// A channel's gain under `changes`, in host blocks of `hostBlock` samples, sample by sample.
std::vector<float> renderGain(const std::vector<host::ParameterChange>& changes, int hostBlock, int channel)
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(module.factory(), *context.get());
    host::AudioData input;
    input.sampleRate = kRate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames), kInput));
    host::RenderSettings settings;
    settings.blockSizes = {hostBlock};
    settings.changes = changes;
    const host::AudioData output = host::render(instance, *context.get(), input, settings);
    std::vector<float> gain = output.channels.at(static_cast<size_t>(channel));
    for (float& g : gain)
        g /= kInput;
    return gain;
}

std::vector<float> renderGain(const StepCase& c)
{
    std::vector<host::ParameterChange> changes = c.setting;
    changes.push_back(c.step);
    return renderGain(changes, c.hostBlock, c.channel);
}

host::ParameterChange at(int64_t sample, int tag, double normalised)
{
    return {sample, static_cast<vst3::ParamID>(tag), normalised};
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
        StepCase{"Level1Down", {}, at(kStep, levelParameter(0), 0.0), 0},
        StepCase{"Level1Up", {at(0, levelParameter(0), 0.1)}, at(kStep, levelParameter(0), 1.0), 0},
        // From no modulation to full depth at the top of the cycle: from unity to silence.
        StepCase{"Lfo1Depth", {at(0, depthParameter(0), 0.0)}, at(kStep, depthParameter(0), 0.5), 0},
        // Across 100 %, where the amount changes from one way of working it out to the other: from
        // 40 % to 160 % and back (at the top of the cycle, from 0.6 to silence).
        StepCase{
            "Lfo1DepthAcross100Up", {at(0, depthParameter(0), 0.2)}, at(kStep, depthParameter(0), 0.8), 0},
        StepCase{
            "Lfo1DepthAcross100Down", {at(0, depthParameter(0), 0.8)}, at(kStep, depthParameter(0), 0.2), 0},
        // At the top of the cycle "Bounce" is silent at the default depth, the plain modulation half
        // way down: from the one to the other.
        StepCase{"Bank1CurveAmount",
                 {at(0, bankShapeParameter(0), curveEntry("Bounce"))},
                 at(kStep, curveAmountParameter(0), 0.0),
                 0},
        StepCase{"Level1DownAmidItsBlocksPoints",
                 {at(kStepBlockStart, levelParameter(0), 1.0), at(kStepBlockEnd, levelParameter(0), 0.0)},
                 at(kStep, levelParameter(0), 0.0),
                 0,
                 kLongBlock},
        StepCase{"Lfo1DepthUpAmidItsBlocksPoints",
                 {at(0, depthParameter(0), 0.0), at(kStepBlockStart, depthParameter(0), 0.0),
                  at(kStepBlockEnd, depthParameter(0), 0.5)},
                 at(kStep, depthParameter(0), 0.5),
                 8,
                 kLongBlock}),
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

} // namespace
