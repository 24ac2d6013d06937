// Text a host's user types into a parameter's field, through the built plug-in in both forms (VST3
// getParamValueByString, VST 2.4 effString2Parameter): one table of texts for every kind of
// parameter the plug-in shows. A text is taken only when it is an item's name (in any letter case)
// or one finite number the parameter can show, blanks and a unit after it aside; any other text is
// refused and the parameter keeps its value.

#include "engine/util/utf8.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace host_text_entry_test
{
namespace
{
using namespace host;

// Where a case applies: a parameter by its name. (A VST3 host lists the preset files itself and
// gets no program-change parameter; a VST 2.4 host chooses programs through effSetProgram.)
struct Entry
{
    std::string parameter;
    std::string text;
    std::optional<double> normalized; // nothing: refused
};

constexpr const char* kMidiController = "MIDI CC    7"; // VST3 only: VST 2.4 hosts send MIDI

// Texts that are no value of any parameter.
const char* const kNoValue[] = {"", "   ", "abc", "nan", "inf", "-inf", "1e400", "1x", "1e", "0x10", "5 6"};

std::vector<Entry> table()
{
    std::vector<Entry> entries;
    for (const char* parameter :
         {"Level 1", "LFO 1 Rate", "Bank 1 Shape", "Curve Amount Sync", kMidiController})
    {
        for (const char* text : kNoValue)
            entries.push_back({parameter, text, std::nullopt});
    }
    const double rate = 20.0 - 0.05;
    const std::vector<Entry> values = {
        // "Level 1": 0 to 10.
        {"Level 1", " 3", 0.3},
        {"Level 1", "5 dB", 0.5},
        {"Level 1", "10", 1.0},
        {"Level 1", "0", 0.0},
        {"Level 1", "11", std::nullopt},
        {"Level 1", "-1", std::nullopt},
        {"Level 1", "Gate", std::nullopt},
        // "LFO 1 Rate": 0.05 to 20 Hz.
        {"LFO 1 Rate", "5 Hz", (5.0 - 0.05) / rate},
        {"LFO 1 Rate", "0.05", 0.0},
        {"LFO 1 Rate", "0", std::nullopt},
        {"LFO 1 Rate", "20.5", std::nullopt},
        // "Bank 1 Shape": eight shapes.
        {"Bank 1 Shape", "Gate", 3.0 / 7.0},
        {"Bank 1 Shape", "gate", 3.0 / 7.0},
        {"Bank 1 Shape", " BOUNCE ", 5.0 / 7.0},
        {"Bank 1 Shape", " 3", 3.0 / 7.0},
        {"Bank 1 Shape", "7", 1.0},
        {"Bank 1 Shape", "8", std::nullopt},
        {"Bank 1 Shape", "1.5", std::nullopt},
        {"Bank 1 Shape", "5 dB", std::nullopt},
        {"Bank 1 Shape", "Loud", std::nullopt},
        // "Curve Amount Sync": Free, LFO 1 Cycle.
        {"Curve Amount Sync", "lfo 1 cycle", 1.0},
        {"Curve Amount Sync", "Free", 0.0},
        {"Curve Amount Sync", "LFO 1", std::nullopt},
        // A MIDI controller: 0 to 1.
        {kMidiController, "0.25", 0.25},
        {kMidiController, " 1 ", 1.0},
        {kMidiController, "3", std::nullopt},
    };
    entries.insert(entries.end(), values.begin(), values.end());
    return entries;
}

std::string narrow(const vst3::String128 text)
{
    return encodeUtf8(vst3::textView(text));
}

// The VST3 controller's parameters by name.
struct Vst3Parameters
{
    explicit Vst3Parameters(vst3::IEditController& controller)
    {
        for (vst3::int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            vst3::ParameterInfo info{};
            if (controller.getParameterInfo(i, info) != vst3::kResultOk)
                continue;
            names.push_back(narrow(info.title));
            ids.push_back(info.id);
        }
    }
    std::optional<vst3::ParamID> find(const std::string& name) const
    {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? std::nullopt
                                 : std::optional(ids[static_cast<std::size_t>(it - names.begin())]);
    }
    std::vector<std::string> names;
    std::vector<vst3::ParamID> ids;
};

TEST(HostTextEntry, EveryKindTakesANameOrANumberItCanShowOnBothRoadsAndRefusesTheRest)
{
    Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance instance(module.factory(), *context.get());
    vst3::IEditController& controller = *instance.controller();
    const Vst3Parameters vst3Parameters(controller);

    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    const std::vector<std::string> vst2Names = plugin.parameterNames();

    for (const Entry& e : table())
    {
        const std::string where = e.parameter + " given \"" + e.text + "\"";
        // VST3: the answer and the value it gives.
        const std::optional<vst3::ParamID> id = vst3Parameters.find(e.parameter);
        ASSERT_TRUE(id) << where;
        std::u16string typed = decodeUtf8(e.text);
        vst3::ParamValue x = -7.0;
        const vst3::tresult answer = controller.getParamValueByString(*id, typed.data(), x);
        EXPECT_EQ(answer == vst3::kResultOk, e.normalized.has_value()) << "VST3 " << where << " gave " << x;
        if (e.normalized && answer == vst3::kResultOk)
        {
            EXPECT_NEAR(x, *e.normalized, 1e-9) << "VST3 " << where;
        }

        // VST 2.4: the answer, and the value set or kept.
        const auto found = std::find(vst2Names.begin(), vst2Names.end(), e.parameter);
        if (e.parameter == kMidiController)
        {
            EXPECT_EQ(found, vst2Names.end()) << e.parameter << " is no VST 2.4 parameter";
            continue;
        }
        ASSERT_NE(found, vst2Names.end()) << e.parameter;
        const auto index = static_cast<int32_t>(found - vst2Names.begin());
        const float before = 2.0f / 7.0f;
        effect.setParameter(&effect, index, before);
        std::string text = e.text;
        const auto taken = plugin.dispatch(vst2::effString2Parameter, index, 0, text.data());
        EXPECT_EQ(taken, e.normalized ? 1 : 0) << "VST 2.4 " << where;
        EXPECT_NEAR(effect.getParameter(&effect, index), e.normalized ? *e.normalized : before, 1e-6)
            << "VST 2.4 " << where;
    }
}

} // namespace

} // namespace host_text_entry_test
