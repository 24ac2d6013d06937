// States a host restores into the level test plug-in, through its factory as a host makes it (the
// processor alone, as a host restoring a project has it before it meets its controller, and the
// two connected): a state naming only some values changes only those, on the audio side as on the
// controller side, whether it comes before the first activation or after; and a text that is no
// state is refused by both sides and changes nothing, before the first activation as after.

#include "tools/host/test_signal.h"
#include "vst/factory.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"
#include "vst/memory_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace plugin_states_test
{

namespace
{
using namespace host;

constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 6000;
constexpr int64_t kSettled = 3000; // a level change has reached its value by then

// A processor state chunk: the byte count (little-endian, as the machine), then the bytes.
std::string chunkOf(const std::string& text, int32_t count)
{
    return std::string(reinterpret_cast<const char*>(&count), 4) + text;
}

std::string chunkOf(const std::string& text)
{
    return chunkOf(text, static_cast<int32_t>(text.size()));
}

// A state of the level test plug-in (its factory document's PluginID 1846203958 in hexadecimal)
// setting Level 1 (handle 300) and Level 2 (handle 301) where given; levels run 0 to 10.
std::string levels(const char* level1, const char* level2)
{
    std::string text = "<?xml version=\"1.0\" ?><Preset pluginId=\"6e0ad636\">";
    if (level1)
        text += std::string("<Param id=\"300\" val=\"") + level1 + "\"/>";
    if (level2)
        text += std::string("<Param id=\"301\" val=\"") + level2 + "\"/>";
    return text + "</Preset>";
}

vst3::tresult setProcessorState(vst3::IComponent& processor, const std::string& bytes)
{
    auto stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(bytes));
    return processor.setState(stream.get());
}

vst3::tresult setProcessorState(PluginInstance& instance, const std::string& bytes)
{
    return setProcessorState(*instance.component(), bytes);
}

std::string processorStateOf(vst3::IComponent& processor)
{
    auto stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
    EXPECT_EQ(processor.getState(stream.get()), vst3::kResultOk);
    return stream->bytes();
}

// The processor alone, as a host that restores a project makes it before it meets its controller:
// created and initialised, with no state read from it yet.
class BareProcessor
{
public:
    BareProcessor(vst3::IPluginFactory* factory, HostContext& context)
    {
        for (const ClassDescription& c : describeClasses(factory))
        {
            void* object = nullptr;
            if (c.category == vst3::kVstAudioEffectClass &&
                factory->createInstance(c.cid, vst3::IComponent::iid, &object) == vst3::kResultOk)
            {
                component_ = vst3::Ptr<vst3::IComponent>::adopt(static_cast<vst3::IComponent*>(object));
                break;
            }
        }
        if (component_)
            component_->initialize(static_cast<vst3::IHostApplication*>(&context));
    }
    ~BareProcessor()
    {
        if (component_)
            component_->terminate();
    }
    vst3::IComponent& operator*() const { return *component_.get(); }
    explicit operator bool() const { return static_cast<bool>(component_); }

private:
    vst3::Ptr<vst3::IComponent> component_;
};

// Whether a processor's state holds Level 1 (handle 300) and Level 2 (handle 301) at these texts.
bool holdsLevels(const std::string& state, const std::string& level1, const std::string& level2)
{
    return state.find("<Param id=\"300\" val=\"" + level1 + "\"") != std::string::npos &&
           state.find("<Param id=\"301\" val=\"" + level2 + "\"") != std::string::npos;
}

vst3::tresult setControllerComponentState(PluginInstance& instance, const std::string& bytes)
{
    auto stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(bytes));
    return instance.controller()->setComponentState(stream.get());
}

class PluginStatesTest : public testing::Test
{
protected:
    // The gain the last samples of channel `channel` play at, checked over the settled part.
    double playedGain(PluginInstance& instance, int channel)
    {
        RenderSettings settings;
        settings.blockSizes = {512};
        const AudioData output = render(instance, *context.get(), input, settings);
        const auto& in = input.channels[static_cast<std::size_t>(channel)];
        const auto& out = output.channels[static_cast<std::size_t>(channel)];
        double gain = out[kSettled] / in[kSettled];
        for (int64_t i = kSettled; i < kFrames; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            if (std::abs(out[at] - in[at] * gain) > 1e-6)
                return -1.0; // not one gain over the settled part
        }
        return gain;
    }

    Vst3Module module{TS_LEVEL_TEST_BUNDLE};
    vst3::Ptr<HostContext> context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    AudioData input = generateSignal("noise", 64, kFrames, kRate);
};

struct Moment
{
    const char* what;
    bool activatedFirst;
};
const Moment kMoments[] = {{"before the first activation", false}, {"after an activation", true}};
} // namespace

// A good state (Level 1 at 3), then one naming only Level 2: Level 1 stays at 3 wherever it is read.
TEST_F(PluginStatesTest, AStateNamingSomeValuesChangesOnlyThoseBeforeAndAfterActivation)
{
    for (const Moment& moment : kMoments)
    {
        BareProcessor processor(module.factory(), *context.get());
        ASSERT_TRUE(processor);
        if (moment.activatedFirst)
        {
            (*processor).setActive(true);
            (*processor).setActive(false);
        }
        EXPECT_EQ(setProcessorState(*processor, chunkOf(levels("3", "7"))), vst3::kResultOk);
        EXPECT_EQ(setProcessorState(*processor, chunkOf(levels(nullptr, "5"))), vst3::kResultOk);
        EXPECT_TRUE(holdsLevels(processorStateOf(*processor), "3", "5"))
            << moment.what << ", the processor alone";
        ASSERT_EQ((*processor).setActive(true), vst3::kResultOk);
        const std::string active = processorStateOf(*processor);
        EXPECT_TRUE(holdsLevels(active, "3", "5")) << moment.what << ", the processor alone, then active:\n"
                                                   << active;
        (*processor).setActive(false);
    }

    for (const Moment& moment : kMoments)
    {
        PluginInstance instance(module.factory(), *context.get());
        if (moment.activatedFirst)
            playedGain(instance, 0);
        instance.restoreState({chunkOf(levels("3", "7")), ""});
        instance.restoreState({chunkOf(levels(nullptr, "5")), ""});

        // What the engine holds once active, before the controller has had a word with it.
        ASSERT_EQ(instance.component()->setActive(true), vst3::kResultOk);
        const std::string saved = instance.saveState().processor;
        instance.component()->setActive(false);
        EXPECT_NE(saved.find("<Param id=\"300\" val=\"3\""), std::string::npos) << moment.what << ":\n"
                                                                                << saved;
        EXPECT_NE(saved.find("<Param id=\"301\" val=\"5\""), std::string::npos) << moment.what << ":\n"
                                                                                << saved;
        EXPECT_NEAR(instance.controller()->getParamNormalized(0), 0.3, 1e-6) << moment.what;
        EXPECT_NEAR(instance.controller()->getParamNormalized(1), 0.5, 1e-6) << moment.what;
        EXPECT_NEAR(playedGain(instance, 0), 0.3, 1e-6) << moment.what;
        EXPECT_NEAR(playedGain(instance, 1), 0.5, 1e-6) << moment.what;
    }
}

// Every kind of chunk that holds no state of this plug-in: each side answers kResultFalse and the good
// state stays.
TEST_F(PluginStatesTest, AChunkThatHoldsNoStateIsRefusedByBothSidesAndChangesNothing)
{
    const std::string good = chunkOf(levels("3", nullptr));
    const struct
    {
        const char* what;
        std::string chunk;
    } cases[] = {
        {"no bytes", ""},
        {"a count cut short", std::string("\x05\x00", 2)},
        {"an empty text", chunkOf("", 0)},
        {"a count of 0 before a state", chunkOf(levels("9", "9"), 0)},
        {"a negative count", chunkOf(levels("9", "9"), -4)},
        {"garbage", chunkOf("\x01\x02garbage\xff")},
        {"a text that is no XML", chunkOf("Level 1 = 9")},
        {"XML cut short", chunkOf(levels("9", "9").substr(0, 60))},
        {"another root", chunkOf("<Other/>")},
        {"another root with values", chunkOf("<Foo><Param id=\"300\" val=\"9\"/></Foo>")},
        {"another plug-in's state",
         chunkOf("<Preset pluginId=\"00000001\"><Param id=\"300\" val=\"9\"/></Preset>")},
        {"a count past the limit", chunkOf(levels("9", "9"), 0x7fffffff)},
    };
    for (const Moment& moment : kMoments)
    {
        for (const auto& c : cases)
        {
            const std::string what = std::string(c.what) + ", " + moment.what;
            {
                BareProcessor processor(module.factory(), *context.get());
                if (moment.activatedFirst)
                {
                    (*processor).setActive(true);
                    (*processor).setActive(false);
                }
                ASSERT_EQ(setProcessorState(*processor, good), vst3::kResultOk);
                const std::string before = processorStateOf(*processor);
                EXPECT_EQ(setProcessorState(*processor, c.chunk), vst3::kResultFalse)
                    << what << ", the processor alone";
                EXPECT_EQ(processorStateOf(*processor), before) << what << ", the processor alone";
                (*processor).setActive(true);
                EXPECT_TRUE(holdsLevels(processorStateOf(*processor), "3", "10"))
                    << what << ", the processor alone";
                (*processor).setActive(false);
            }
            PluginInstance instance(module.factory(), *context.get());
            if (moment.activatedFirst)
                playedGain(instance, 0);
            instance.restoreState({good, ""});
            const std::string before = instance.saveState().processor;

            EXPECT_EQ(setProcessorState(instance, c.chunk), vst3::kResultFalse) << what;
            EXPECT_EQ(setControllerComponentState(instance, c.chunk), vst3::kResultFalse) << what;
            EXPECT_EQ(instance.saveState().processor, before) << what;
            EXPECT_NEAR(instance.controller()->getParamNormalized(0), 0.3, 1e-6) << what;
            EXPECT_NEAR(instance.controller()->getParamNormalized(1), 1.0, 1e-6) << what;
            EXPECT_NEAR(playedGain(instance, 0), 0.3, 1e-6) << what;
        }
    }
}

} // namespace plugin_states_test
