// How quickly the parameters of "Halvane 64X" reach the audio: the built VST3 bundle renders a steady
// input while the host steps one parameter at a known sample, and the channel's gain must be half way
// to its new value within 2 ms of that sample, without a step of its own (no sample moves it by more
// than a tenth of the way) and settled within 5 ms.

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

struct StepCase
{
    const char* name;
    std::vector<host::ParameterChange> setting; // from the first sample
    host::ParameterChange step;                 // at kStep
    int channel;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

// The channel's gain under each case, sample by sample.
std::vector<float> renderGain(const StepCase& c)
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(module.factory(), *context.get());
    host::AudioData input;
    input.sampleRate = kRate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames), kInput));
    host::RenderSettings settings;
    settings.changes = c.setting;
    settings.changes.push_back(c.step);
    const host::AudioData output = host::render(instance, *context.get(), input, settings);
    std::vector<float> gain = output.channels.at(static_cast<size_t>(c.channel));
    for (float& g : gain)
        g /= kInput;
    return gain;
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
        // At the top of the cycle "Bounce" is silent at the default depth, the plain modulation half
        // way down: from the one to the other.
        StepCase{"Bank1CurveAmount",
                 {at(0, bankShapeParameter(0), curveEntry("Bounce"))},
                 at(kStep, curveAmountParameter(0), 0.0),
                 0}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

} // namespace
