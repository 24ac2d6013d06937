// "Shape Interpolation" and "Curve Amount Sync" of the built "Halvane 64X" as hosts meet them:
// named lists (the list flag, one step per entry, the entries' names as value texts); and a project
// saved while each was a 0 to 10 slider whose volts chose the entry through a list module: restored,
// it selects the entry that slider chose, on the controller's side and in the audio.

#include "tools/halvane/halvane_design.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include "engine/util/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace halvane_choices_test
{

namespace
{
using namespace halvane;

host::Vst3Module& bundle()
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    return module;
}

std::u16string textOf(const vst3::String128& text)
{
    std::u16string result;
    for (const vst3::char16* c = text; *c != 0; ++c)
        result.push_back(static_cast<char16_t>(*c));
    return result;
}

TEST(HalvaneChoices, AreListsThatHostsShowByName)
{
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    vst3::IEditController& controller = *instance.controller();
    const struct
    {
        int tag;
        std::vector<std::u16string> names;
    } lists[] = {{kInterpolationParameter, {u"Linear", u"Spline", u"Lagrange"}},
                 {kCurveAmountSyncParameter, {u"Free", u"LFO 1 Cycle"}}};
    for (const auto& list : lists)
    {
        // The host tags of the effect are their indices in the parameter list.
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller.getParameterInfo(list.tag, info), vst3::kResultOk);
        ASSERT_EQ(info.id, static_cast<vst3::ParamID>(list.tag));
        EXPECT_NE(info.flags & vst3::ParameterInfo::kIsList, 0) << list.tag;
        const auto steps = static_cast<int>(list.names.size()) - 1;
        ASSERT_EQ(info.stepCount, steps) << list.tag;
        EXPECT_EQ(info.defaultNormalizedValue, 0.0);
        for (int k = 0; k <= steps; ++k)
        {
            vst3::String128 text{};
            ASSERT_EQ(controller.getParamStringByValue(info.id, static_cast<double>(k) / steps, text),
                      vst3::kResultOk);
            EXPECT_EQ(textOf(text), list.names[static_cast<size_t>(k)]) << list.tag << " step " << k;
        }
    }
}

constexpr double kRate = 12000.0;
constexpr int64_t kFrames = 18000; // LFO 1 (1 Hz) starts a cycle within
constexpr int kCurveBank = 0;

// The processor's state as a host keeps it (a byte count, then the preset text) holding `params`
// ("<Param .../>" elements): bank 1 plays "Soft", whose nodes between its ends each interpolation
// draws otherwise.
host::PluginState stateOf(const std::string& params)
{
    const int softHandle = parameterOfTag(buildHalvanePatch(), bankShapeParameter(kCurveBank)).handle;
    const std::string text = "<?xml version=\"1.0\" ?>\n<Preset>\n <Param id=\"" +
                             std::to_string(softHandle) + "\" val=\"1\" />\n" + params + "</Preset>\n";
    const auto size = static_cast<uint32_t>(text.size());
    std::string bytes = {static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
                         static_cast<char>((size >> 16) & 0xff), static_cast<char>(size >> 24)};
    return {bytes + text, std::string()};
}

std::string param(int handle, const std::string& value)
{
    return " <Param id=\"" + std::to_string(handle) + "\" val=\"" + value + "\" />\n";
}

struct Restored
{
    double interpolation; // normalised, as the controller reports it
    double sync;
    host::AudioData output;
};

// A fresh instance restored from `state`, then rendered with bank 1's curve amount moving to 30 %
// early on (with the sync on, the move waits for LFO 1's next cycle).
Restored restore(const host::PluginState& state)
{
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    instance.restoreState(state);
    Restored r;
    r.interpolation = instance.controller()->getParamNormalized(kInterpolationParameter);
    r.sync = instance.controller()->getParamNormalized(kCurveAmountSyncParameter);
    host::AudioData input;
    input.sampleRate = kRate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames), 0.5f));
    host::RenderSettings settings;
    settings.changes = {{3000, static_cast<vst3::ParamID>(curveAmountParameter(kCurveBank)), 0.3}};
    r.output = host::render(instance, *context.get(), input, settings);
    return r;
}

TEST(HalvaneChoices, AProjectSavedWithTheFormerSlidersRestoresTheChoicesTheyMade)
{
    const Patch patch = buildHalvanePatch();
    const Parameter& interpolation = parameterOfTag(patch, kInterpolationParameter);
    const Parameter& sync = parameterOfTag(patch, kCurveAmountSyncParameter);
    ASSERT_NE(interpolation.formerHandle, -1);
    ASSERT_NE(sync.formerHandle, -1);
    ASSERT_NE(interpolation.handle, interpolation.formerHandle);

    // The slider's volts (as its state text held them) and the entries they chose: the interpolation's
    // centred on 0, 5 and 10 V, the sync's from 5 V on.
    const struct
    {
        const char* interpolationVolts;
        int interpolationEntry;
        const char* syncVolts;
        int syncEntry;
    } cases[] = {
        {"0", 0, "0", 0},    {"2.49", 0, "4.99", 0},    {"2.5", 1, "5", 1}, {"5", 1, "10", 1},
        {"7.49", 1, "1", 0}, {"7.5", 2, "6.3", 1},      {"10", 2, "-2", 0}, {"1", 0, "2", 0},
        {"2", 0, "12", 1},   {"-1", 0, "no number", 0},
    };
    std::vector<host::AudioData> entryRenders;
    for (int entry = 0; entry < 3; ++entry)
    {
        const Restored r = restore(stateOf(param(interpolation.handle, std::to_string(entry)) +
                                           param(sync.handle, std::to_string(entry % 2))));
        EXPECT_EQ(r.interpolation, entry / 2.0);
        EXPECT_EQ(r.sync, entry % 2);
        for (const host::AudioData& other : entryRenders)
            EXPECT_NE(r.output.channels, other.channels)
                << "entries sound alike: the comparisons prove nothing";
        entryRenders.push_back(r.output);
    }
    for (const auto& c : cases)
    {
        const Restored old = restore(stateOf(param(interpolation.formerHandle, c.interpolationVolts) +
                                             param(sync.formerHandle, c.syncVolts)));
        EXPECT_EQ(old.interpolation, c.interpolationEntry / 2.0) << c.interpolationVolts << " V";
        EXPECT_EQ(old.sync, c.syncEntry) << c.syncVolts << " V";
        const Restored now =
            restore(stateOf(param(interpolation.handle, std::to_string(c.interpolationEntry)) +
                            param(sync.handle, std::to_string(c.syncEntry))));
        EXPECT_TRUE(old.output.channels == now.output.channels)
            << c.interpolationVolts << " V and " << c.syncVolts << " V sound otherwise than their entries";
    }
}
} // namespace

} // namespace halvane_choices_test
