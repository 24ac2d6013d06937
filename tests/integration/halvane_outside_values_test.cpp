// Values that reach the built "Halvane 64X" from outside, as hosts and hand-edited files send them:
// a state's number past a parameter's range plays at the range's end, one that is not a finite
// number leaves the parameter as it was, and the controller and a state saved afterwards agree with
// what plays; a host value past 0..1 is held to it and one that is not finite is none; a text that
// is no state never replaces a good one; a setup without a sample rate is refused.

#include "engine/util/preset_text_limit.h"
#include "tools/halvane/halvane_design.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"
#include "vst/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace halvane;

constexpr double kRate = 12000.0;
constexpr int64_t kFrames = 2048;
constexpr int kChannel = 0;
constexpr int kBank = 0;

host::Vst3Module& bundle()
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    return module;
}

int handleOf(int tag)
{
    return parameterOfTag(buildHalvanePatch(), tag).handle;
}

std::string chunkOf(const std::string& text)
{
    const auto size = static_cast<uint32_t>(text.size());
    const std::string bytes = {static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
                               static_cast<char>((size >> 16) & 0xff), static_cast<char>(size >> 24)};
    return bytes + text;
}

// The processor's state holding one value text for the parameter with host tag `tag`.
host::PluginState stateWith(int tag, const std::string& value)
{
    const std::string text = "<?xml version=\"1.0\" ?>\n<Preset>\n <Param id=\"" +
                             std::to_string(handleOf(tag)) + "\" val=\"" + value + "\" />\n</Preset>\n";
    return {chunkOf(text), std::string()};
}

struct Outcome
{
    double normalized; // as the controller reports the parameter
    std::string saved; // the processor's state saved after the render
    host::AudioData output;
};

Outcome restoreAndRender(const host::PluginState* state, int tag)
{
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    if (state)
        instance.restoreState(*state);
    Outcome o;
    o.normalized = instance.controller()->getParamNormalized(static_cast<vst3::ParamID>(tag));
    host::AudioData input;
    input.sampleRate = kRate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames), 0.5f));
    o.output = host::render(instance, *context.get(), input, host::RenderSettings{});
    o.saved = instance.saveState().processor;
    return o;
}

bool allFinite(const host::AudioData& audio)
{
    for (const std::vector<float>& channel : audio.channels)
    {
        if (!std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }))
            return false;
    }
    return true;
}

TEST(HalvaneOutsideValues, AStatesNumbersPlayWithinTheRangeAndNonFiniteOnesChangeNothing)
{
    const int level = levelParameter(kChannel);
    const Outcome defaults = restoreAndRender(nullptr, level);
    const host::PluginState levelZero = stateWith(level, "0");
    const Outcome silent = restoreAndRender(&levelZero, level);
    ASSERT_NE(defaults.output.channels[kChannel], silent.output.channels[kChannel]);
    // "Level 1" runs from 0 to 10 and starts at 10.
    const struct
    {
        int tag;
        const char* value;
        const Outcome& like;
        double normalized;
    } cases[] = {
        {level, "1e6", defaults, 1.0},
        {level, "-50", silent, 0.0},
        {level, "nan", defaults, 1.0},
        {level, "inf", defaults, 1.0},
        {level, "-inf", defaults, 1.0},
        {level, "1e39", defaults, 1.0}, // past a float: infinite
        {curveAmountParameter(kBank), "nan", defaults, defaults.normalized},
    };
    for (const auto& c : cases)
    {
        const host::PluginState state = stateWith(c.tag, c.value);
        const Outcome o = restoreAndRender(&state, c.tag);
        EXPECT_TRUE(allFinite(o.output)) << c.value;
        EXPECT_TRUE(o.output.channels == c.like.output.channels) << c.tag << " = " << c.value;
        if (c.tag == level)
        {
            EXPECT_EQ(o.normalized, c.normalized) << c.value;
        }
        EXPECT_EQ(o.saved, c.like.saved) << c.tag << " = " << c.value;
    }
}

// Every kind of value a state may hold, as the audio plays it, the controller shows it and a state
// saved afterwards writes it: a list's number past its items plays, shows and saves as the item at
// that end, and a text that is no number, for a list or a float alike, leaves the parameter as it was.
TEST(HalvaneOutsideValues, AListValueIsHeldToItsItemsAndTextThatIsNoNumberChangesNothing)
{
    const int shape = bankShapeParameter(kBank);
    const int level = levelParameter(kChannel);
    const Outcome defaults = restoreAndRender(nullptr, shape);
    const host::PluginState firstState = stateWith(shape, "0");
    const host::PluginState lastState = stateWith(shape, std::to_string(kCustomCurve));
    const Outcome first = restoreAndRender(&firstState, shape);
    const Outcome last = restoreAndRender(&lastState, shape);
    ASSERT_NE(first.output.channels[kChannel], last.output.channels[kChannel]);
    ASSERT_NE(first.normalized, last.normalized);
    const Outcome defaultLevel = restoreAndRender(nullptr, level);
    const struct
    {
        int tag;
        const char* value;
        const Outcome& like;
    } cases[] = {
        {shape, "8", last},
        {shape, "9", last},
        {shape, "99", last},
        {shape, "100", last},
        {shape, "2147483647", last},
        {shape, "2147483648", last},
        {shape, "-1", first},
        {shape, "-3", first},
        {shape, "-2147483648", first},
        {shape, "-2147483649", first},
        {shape, "", defaults},
        {shape, "abc", defaults},
        {shape, "1x", defaults},
        {level, "", defaultLevel},
        {level, "abc", defaultLevel},
        {level, "0x", defaultLevel},
    };
    for (const auto& c : cases)
    {
        const host::PluginState state = stateWith(c.tag, c.value);
        const Outcome o = restoreAndRender(&state, c.tag);
        EXPECT_TRUE(o.output.channels == c.like.output.channels) << c.tag << " = \"" << c.value << '"';
        EXPECT_EQ(o.normalized, c.like.normalized) << c.tag << " = \"" << c.value << '"';
        EXPECT_EQ(o.saved, c.like.saved) << c.tag << " = \"" << c.value << '"';
    }
}

TEST(HalvaneOutsideValues, HostValuesPastTheEndsAreHeldAndNonFiniteOnesAreNone)
{
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    vst3::IEditController& controller = *instance.controller();
    const auto level = static_cast<vst3::ParamID>(levelParameter(kChannel));
    ASSERT_EQ(controller.setParamNormalized(level, 0.25), vst3::kResultOk);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double value : {nan, inf, -inf})
    {
        EXPECT_NE(controller.setParamNormalized(level, value), vst3::kResultOk) << value;
        EXPECT_EQ(controller.getParamNormalized(level), 0.25) << value;
    }
    const struct
    {
        double value;
        double held;
    } pastTheEnds[] = {{5.0, 1.0}, {-3.0, 0.0}, {1e300, 1.0}, {-1e300, 0.0}, {1e39, 1.0}, {-1e39, 0.0}};
    for (const auto& c : pastTheEnds)
    {
        ASSERT_EQ(controller.setParamNormalized(level, 0.25), vst3::kResultOk);
        EXPECT_EQ(controller.setParamNormalized(level, c.value), vst3::kResultOk) << c.value;
        EXPECT_EQ(controller.getParamNormalized(level), c.held) << c.value;
    }
}

// Every parameter of the controller at its normalised value, the program included.
std::vector<double> controllerValues(vst3::IEditController& controller)
{
    std::vector<double> values;
    for (vst3::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        vst3::ParameterInfo info{};
        controller.getParameterInfo(i, info);
        values.push_back(controller.getParamNormalized(info.id));
    }
    return values;
}

TEST(HalvaneOutsideValues, ATextThatIsNoStateNeverReplacesAGoodOne)
{
    const int level = levelParameter(kChannel);
    const host::PluginState good = stateWith(level, "0");
    const Outcome expected = restoreAndRender(&good, level);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const std::string damaged[] = {
        "garbage",
        good.processor.substr(4, good.processor.size() / 2),
        std::string("<\0P\0r\0e\0s\0e\0t\0/\0>\0", 18),
        deep,
        "<Other/>",
    };
    for (const bool activeFirst : {false, true})
    {
        for (const std::string& text : damaged)
        {
            auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
            host::PluginInstance instance(bundle().factory(), *context.get());
            instance.restoreState(good);
            host::AudioData input;
            input.sampleRate = kRate;
            input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames), 0.5f));
            if (activeFirst)
                host::render(instance, *context.get(), input, host::RenderSettings{});
            auto stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(chunkOf(text)));
            EXPECT_EQ(instance.component()->setState(stream.get()), vst3::kResultFalse)
                << text.substr(0, 20) << (activeFirst ? " after" : " before") << " activation";
            // The host hands the same bytes to the controller, which takes nothing from them.
            const std::vector<double> shown = controllerValues(*instance.controller());
            stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(chunkOf(text)));
            instance.controller()->setComponentState(stream.get());
            EXPECT_EQ(controllerValues(*instance.controller()), shown) << text.substr(0, 20);
            const host::AudioData output =
                host::render(instance, *context.get(), input, host::RenderSettings{});
            // The good state silences the channel; a second activation goes on from the LFOs' phases.
            EXPECT_TRUE(output.channels[kChannel] == expected.output.channels[kChannel])
                << text.substr(0, 20);
            EXPECT_EQ(instance.saveState().processor, expected.saved) << text.substr(0, 20);
        }
    }
}

// One limit for every state text: a text one byte over it is refused from its byte count alone,
// before any of it is read, and keeps the state before it; the same text one byte shorter is taken.
TEST(HalvaneOutsideValues, AStateTextOverTheLimitIsRefusedUnread)
{
    const int level = levelParameter(kChannel);
    const std::string text = stateWith(level, "0").processor.substr(4);
    const std::size_t end = text.rfind("</Preset>");
    ASSERT_NE(end, std::string::npos);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    const std::string before = instance.saveState().processor;
    for (const std::size_t size : {kMaxPresetTextBytes + 1, kMaxPresetTextBytes})
    {
        std::string padded = text;
        padded.insert(end, size - text.size(), ' ');
        auto stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(chunkOf(padded)));
        const bool over = size > kMaxPresetTextBytes;
        EXPECT_EQ(instance.component()->setState(stream.get()), over ? vst3::kResultFalse : vst3::kResultOk);
        vst3::int64 read = 0;
        stream->tell(&read);
        if (over)
        {
            EXPECT_EQ(read, 4) << "only the byte count is read";
            EXPECT_EQ(instance.saveState().processor, before);
        }
        else
        {
            EXPECT_EQ(read, static_cast<vst3::int64>(4 + size));
            EXPECT_NE(instance.saveState().processor, before) << "the text at the limit is taken";
        }
    }
}

TEST(HalvaneOutsideValues, ASetupWithoutASampleRateIsRefused)
{
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    for (const double rate :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, rate};
        EXPECT_EQ(instance.processor()->setupProcessing(setup), vst3::kResultFalse) << rate;
    }
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, kRate};
    EXPECT_EQ(instance.processor()->setupProcessing(setup), vst3::kResultOk);
}
} // namespace
