// Processor and controller together, driven through the host-side helpers the way a
// host drives them. The level test plug-in (each channel through a level stage set by its host parameter):
// host parameter changes reach the patch and the controller, and the processor's saved state restores a fresh
// instance. The plug-in built into this test on a small patch that takes MIDI: a MIDI controller mapped to a
// parameter moves it inside the patch, and the value reaches the controller's parameter and its observers.
// Every test runs with the controller ticking on the host's run loop, and again with no run loop offered (the
// controller keeps its own time).

#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"
#include "plugin/controller/vst3_controller.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/protocol/host_parameter_ids.h"
#include "tools/host/test_signal.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using namespace host;
using namespace std::chrono_literals;

constexpr int kChannels = 64;
constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 6000;
// A level change has reached its value by then wherever it was made (the level ramps over
// sample rate / 32 samples).
constexpr int64_t kSettled = 3000;

// Expects `out` to be `in` scaled by `gain` over the samples [from, to) (to the end when `to` is -1).
void expectGain(const std::vector<float>& in, const std::vector<float>& out, double gain, int64_t from,
                int64_t to, const char* what)
{
    ASSERT_EQ(out.size(), in.size());
    for (int64_t i = from; i < (to < 0 ? static_cast<int64_t>(in.size()) : to); ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        ASSERT_NEAR(out[at], in[at] * gain, 1e-6) << what << ", sample " << i;
    }
}

std::string timerName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "OnTheHostsRunLoop" : "WithoutARunLoop";
}

class LevelPluginControl : public testing::TestWithParam<bool>
{
protected:
    std::unique_ptr<PluginInstance> makeInstance()
    {
        return std::make_unique<PluginInstance>(module.factory(), *context.get());
    }

    // Runs the host's main thread until the controller's normalised value of `tag` is `value`.
    bool controllerReaches(PluginInstance& instance, vst3::ParamID tag, double value)
    {
        return context->runUntil([&] { return instance.controller()->getParamNormalized(tag) == value; }, 5s);
    }

    Vst3Module module{TS_LEVEL_TEST_BUNDLE};
    vst3::Ptr<HostContext> context = vst3::Ptr<HostContext>::adopt(new HostContext(GetParam()));
    AudioData input = generateSignal("noise", kChannels, kFrames, kRate);
};

TEST_P(LevelPluginControl, HostParameterChangesReachThePatchAndTheController)
{
    auto instance = makeInstance();
    RenderSettings settings;
    settings.blockSizes = {256};
    // Jumps from unity at sample 1,000, sent as hosts send them: the old value on the sample before.
    settings.changes = {{999, 0, 1.0}, {1000, 0, 0.5}, {999, 5, 1.0}, {1000, 5, 0.25}};
    const AudioData output = render(*instance, *context.get(), input, settings);

    EXPECT_TRUE(controllerReaches(*instance, 0, 0.5));
    EXPECT_TRUE(controllerReaches(*instance, 5, 0.25));
    EXPECT_TRUE(instance->handler().takeEdits().empty()) << "the host's own changes are not sent back";
    ASSERT_EQ(output.channels.size(), static_cast<std::size_t>(kChannels));
    expectGain(input.channels[1], output.channels[1], 1.0, 0, -1, "an untouched level");
    expectGain(input.channels[0], output.channels[0], 1.0, 0, 1000, "before the change");

    expectGain(input.channels[0], output.channels[0], 0.5, kSettled, -1, "Level 1 at half");
    expectGain(input.channels[5], output.channels[5], 0.25, kSettled, -1, "Level 6 at a quarter");
}

// A project saved after Level 3 was set to a quarter, restored into a fresh instance.
class LevelPluginState : public LevelPluginControl
{
protected:
    void SetUp() override
    {
        auto instance = makeInstance();
        RenderSettings settings;
        settings.blockSizes = {512};
        settings.changes = {{0, 2, 0.25}};
        render(*instance, *context.get(), input, settings);
        saved = instance->saveState();
        fresh = makeInstance();
        fresh->restoreState(saved);
    }

    PluginState saved;
    std::unique_ptr<PluginInstance> fresh;
};

TEST_P(LevelPluginState, TheProcessorsSavedStateRestoresTheDspSide)
{
    EXPECT_EQ(fresh->saveState().processor, saved.processor) << "the DSP side holds the saved values";
    RenderSettings settings;
    settings.blockSizes = {512};
    const AudioData output = render(*fresh, *context.get(), input, settings);
    expectGain(input.channels[3], output.channels[3], 1.0, 0, -1, "an untouched level");
    expectGain(input.channels[2], output.channels[2], 0.25, kSettled, -1, "the restored Level 3");
}

TEST_P(LevelPluginState, TheProcessorsSavedStateRestoresTheControllerSide)
{
    EXPECT_EQ(fresh->controller()->getParamNormalized(2), 0.25);
    EXPECT_EQ(fresh->controller()->getParamNormalized(3), 1.0);
    RenderSettings settings;
    settings.blockSizes = {512};
    render(*fresh, *context.get(), input, settings);
    EXPECT_TRUE(controllerReaches(*fresh, 2, 0.25)) << "nothing moves it back";
}

INSTANTIATE_TEST_SUITE_P(Timers, LevelPluginControl, testing::Values(true, false), timerName);
INSTANTIATE_TEST_SUITE_P(Timers, LevelPluginState, testing::Values(true, false), timerName);

// The test patch: one channel through a level that parameter "Level" (handle 30, host tag 0, 0 to
// 10 V) sets, and that MIDI control change 7 sets inside the patch.
constexpr int32_t kLevelHandle = 30;
constexpr vst3::ParamID kLevelTag = 0;

class MidiMappedControl : public testing::TestWithParam<bool>
{
protected:
    MidiMappedControl()
        : instance(&pluginFactory(), *context.get()),
          controller(dynamic_cast<VST3Controller*>(instance.controller()))
    {
    }

    // The observer's records and the controller's values are shared with the controller's own
    // timer thread when there is no run loop.
    template <class F> auto underGuiLock(F&& read)
    {
        auto lock = TimerManager::Instance().LockGui();
        return read();
    }

    vst3::Ptr<HostContext> context = vst3::Ptr<HostContext>::adopt(new HostContext(GetParam()));
    PluginInstance instance;
    VST3Controller* controller;
    AudioData input = generateSignal("noise", 1, kFrames, kRate);
};

TEST_P(MidiMappedControl, ControllerMappedToAParameterMovesItInsideThePatchAndTheControllerHearsIt)
{
    ASSERT_NE(controller, nullptr);
    controller_testing::RecordingObserver observer;
    underGuiLock([&] { return controller->RegisterParameterObserver(&observer); });

    RenderSettings settings;
    settings.blockSizes = {64};
    settings.controllers = {{1000, 7, 0.5}};
    const AudioData output = render(instance, *context.get(), input, settings);

    // The host told the controller of the mapped parameter itself ...
    EXPECT_EQ(controller->getParamNormalized(host_parameter_ids::ofController(7)), 0.5);
    // ... and the patch turned controller 7 at 64 of 127 into "Level" at 64 / 127 x 10 V, which
    // comes back to the controller's parameter and its observers, not to the host.
    const float level = 640.0f / 127.0f;
    // Observers also hear the mapped parameter (no handle) and the level's grab (field 14).
    const auto levelValues = [&]
    {
        std::vector<controller_testing::RecordingObserver::Change> values;
        for (const auto& change : observer.changes)
        {
            if (change.handle == kLevelHandle && change.field != FT_GRAB)
            {
                values.push_back(change);
            }
        }
        return values;
    };
    EXPECT_TRUE(
        context->runUntil([&] { return underGuiLock([&] { return levelValues().size() >= 2; }); }, 5s));
    EXPECT_NEAR(controller->getParamNormalized(kLevelTag), level / 10.0f, 1e-6);
    const auto changes = underGuiLock(
        [&]
        {
            controller->UnregisterParameterObserver(&observer);
            return levelValues();
        });
    ASSERT_EQ(changes.size(), 2u) << "field 0, then field 15";
    EXPECT_EQ(changes[0].handle, kLevelHandle);
    EXPECT_EQ(changes[0].field, FT_VALUE);
    ASSERT_EQ(changes[0].bytes.size(), sizeof(float));
    float heard = 0.0f;
    std::memcpy(&heard, changes[0].bytes.data(), sizeof heard);
    EXPECT_NEAR(heard, level, 1e-5);
    EXPECT_EQ(changes[1].handle, kLevelHandle);
    EXPECT_EQ(changes[1].field, FT_NORMALIZED);
    EXPECT_TRUE(instance.handler().takeEdits().empty());

    expectGain(input.channels[0], output.channels[0], 1.0, 0, 1000, "before the controller");
    expectGain(input.channels[0], output.channels[0], level / 10.0, kSettled, -1, "after the controller");
}

INSTANTIATE_TEST_SUITE_P(Timers, MidiMappedControl, testing::Values(true, false), timerName);

} // namespace
