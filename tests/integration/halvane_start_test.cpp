// The first moments of "Halvane 64X": from the first sample after activation the built VST3 bundle
// (with its shaper pack) gives what the patch's arithmetic gives (tools/halvane/reference_effect.h),
// with no transient of its own, for the settings a host starts it with and after the host
// deactivates and activates it again.

#include "engine/util/sample_rate_range.h"
#include "tests/integration/testing/halvane_curves.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/reference_effect.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace halvane_start_test
{

namespace
{
using namespace halvane;
using integration_testing::curveEntry;

constexpr double kRate = 48000.0;
constexpr int64_t kFirst = 1024; // the samples a start could disturb
constexpr int64_t kFrames = 4 * kFirst;
// What the single-precision arithmetic of the patch's modules and of the model may differ by (the
// plug-in's filters run four samples a step): the output follows the model this closely from the
// second block on, where nothing of the start remains.
constexpr float kTolerance = 5e-7f;

// A different steady level on every channel, so that a channel's output shows its gain.
host::AudioData inputSignal(double rate = kRate)
{
    host::AudioData input;
    input.sampleRate = rate;
    input.channels.resize(kChannels);
    for (int c = 0; c < kChannels; ++c)
        input.channels[static_cast<size_t>(c)].assign(static_cast<size_t>(kFrames),
                                                      1.0f - 0.25f * static_cast<float>(c % 4));
    return input;
}

// The model's output for `input` at its rate; after `rendersBefore` renders of the same input, with
// the model's state carried through them, when the plug-in is to continue from them.
std::vector<std::vector<float>> referenceOutput(const host::AudioData& input,
                                                const ReferenceSettings& settings, int rendersBefore = 0)
{
    std::vector<std::vector<float>> output(kChannels, std::vector<float>(static_cast<size_t>(kFrames)));
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < kChannels; ++c)
    {
        in.push_back(input.channels[static_cast<size_t>(c)].data());
        out.push_back(output[static_cast<size_t>(c)].data());
    }
    ReferenceEffect model(input.sampleRate, settings);
    for (int render = 0; render <= rendersBefore; ++render)
        model.Process(in.data(), out.data(), static_cast<int32_t>(kFrames));
    return output;
}

// The largest difference from the model over samples [from, to) of any channel, and where.
struct Deviation
{
    float largest = 0.0f;
    int channel = 0;
    int64_t sample = 0;
};

Deviation deviation(const host::AudioData& rendered, const std::vector<std::vector<float>>& expected,
                    int64_t from, int64_t to)
{
    Deviation d;
    for (int c = 0; c < kChannels; ++c)
    {
        for (int64_t i = from; i < to; ++i)
        {
            const auto n = static_cast<size_t>(i);
            const float difference =
                std::fabs(rendered.channels[static_cast<size_t>(c)][n] - expected[static_cast<size_t>(c)][n]);
            if (!(difference <= d.largest))
                d = {difference, c, i};
        }
    }
    return d;
}

std::string describe(const Deviation& d)
{
    std::ostringstream text;
    text << "largest difference " << std::setprecision(3) << d.largest << " at sample " << d.sample
         << " of channel " << d.channel + 1;
    return text.str();
}

host::Vst3Module& bundle()
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    return module;
}

struct StartCase
{
    const char* name;
    std::vector<int> blockSizes;
    std::vector<host::ParameterChange> changes; // all at sample 0
    ReferenceSettings settings;                 // what they set
};

host::ParameterChange at0(int tag, double normalised)
{
    return {0, static_cast<vst3::ParamID>(tag), normalised};
}

std::vector<StartCase> startCases()
{
    ReferenceSettings set;
    set.levels[0] = 2.5;
    set.levels[9] = 0.0;
    set.levels[40] = 7.0;
    set.ratesHz[2] = 0.05 + 0.9 * (kMaximumRateHz - kMinimumRateHz);
    set.ratesHz[7] = 0.05 + 0.1 * (kMaximumRateHz - kMinimumRateHz);
    set.depthsPercent[5] = 200.0;
    set.depthsPercent[0] = 0.8 * kMaximumDepthPercent;
    // Either side of 100 %, where the amount is worked out one way or the other.
    set.depthsPercent[3] = 0.5 * kMaximumDepthPercent;
    set.depthsPercent[4] = 0.55 * kMaximumDepthPercent;
    set.bankCurves[1] = 1; // "Soft"
    set.bankCurves[3] = 5; // "Bounce"
    return {
        {"defaults", {1024}, {}, {}},
        {"defaults in host blocks of 64 and 173", {64, 173}, {}, {}},
        {"levels, rates, depths and curves set from the start",
         {512},
         {at0(levelParameter(0), 0.25), at0(levelParameter(9), 0.0), at0(levelParameter(40), 0.7),
          at0(rateParameter(2), 0.9), at0(rateParameter(7), 0.1), at0(depthParameter(5), 1.0),
          at0(depthParameter(0), 0.8), at0(depthParameter(3), 0.5), at0(depthParameter(4), 0.55),
          at0(bankShapeParameter(1), curveEntry("Soft")), at0(bankShapeParameter(3), curveEntry("Bounce"))},
         set},
    };
}

class HalvaneStart : public testing::TestWithParam<size_t>
{
};

TEST_P(HalvaneStart, TheFirstSamplesFollowThePatchsArithmetic)
{
    const StartCase c = startCases()[GetParam()];
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    host::RenderSettings settings;
    settings.blockSizes = c.blockSizes;
    settings.changes = c.changes;
    const host::AudioData input = inputSignal();
    const host::AudioData output = host::render(instance, *context.get(), input, settings);
    ASSERT_EQ(output.channels.size(), static_cast<size_t>(kChannels));
    const std::vector<std::vector<float>> expected = referenceOutput(input, c.settings);
    const Deviation later = deviation(output, expected, kFirst, kFrames);
    EXPECT_LE(later.largest, kTolerance) << c.name << ", after the start: " << describe(later);
    const Deviation first = deviation(output, expected, 0, kFirst);
    EXPECT_LE(first.largest, kTolerance)
        << c.name << ", the first " << kFirst << " samples: " << describe(first);
}

INSTANTIATE_TEST_SUITE_P(Settings, HalvaneStart, testing::Range<size_t>(0, startCases().size()),
                         [](const testing::TestParamInfo<size_t>& info)
                         {
                             std::string name;
                             for (const char ch : std::string(startCases()[info.param].name))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });

// A host deactivates the effect and activates it again: at the same setup the engine plays on
// from where it stopped, with nothing of a start; at another sample rate it is built again and
// starts afresh, as clean as the first time.
TEST(HalvaneStart, AfterReactivationTheOutputFollowsThePatchsArithmeticAgain)
{
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    host::RenderSettings settings;
    settings.blockSizes = {1024};
    const host::AudioData input = inputSignal();
    host::render(instance, *context.get(), input, settings);

    const host::AudioData again = host::render(instance, *context.get(), input, settings);
    const Deviation continued = deviation(again, referenceOutput(input, {}, 1), 0, kFrames);
    EXPECT_LE(continued.largest, kTolerance) << "at the same setup: " << describe(continued);

    const host::AudioData slower = inputSignal(44100.0);
    const host::AudioData rebuilt = host::render(instance, *context.get(), slower, settings);
    const Deviation afresh = deviation(rebuilt, referenceOutput(slower, {}), 0, kFrames);
    EXPECT_LE(afresh.largest, kTolerance) << "at another sample rate: " << describe(afresh);
}

// At the lowest rates the plug-in runs, where the de-click filters' 500 Hz passes the highest cutoff
// a filter keeps below half the rate, the output follows the arithmetic too.
TEST(HalvaneStart, AtTheLowestRatesTheOutputFollowsThePatchsArithmetic)
{
    for (const double rate : {double{kLowestSampleRate}, 1005.0})
    {
        auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
        host::PluginInstance instance(bundle().factory(), *context.get());
        host::RenderSettings settings;
        settings.blockSizes = {256};
        const host::AudioData input = inputSignal(rate);
        const host::AudioData rendered = host::render(instance, *context.get(), input, settings);
        const Deviation d = deviation(rendered, referenceOutput(input, {}), 0, kFrames);
        EXPECT_LE(d.largest, kTolerance) << "at " << rate << " Hz: " << describe(d);
    }
}

} // namespace

} // namespace halvane_start_test
