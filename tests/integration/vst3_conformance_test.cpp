// What a VST3 host's conformance checks ask of the built bundle, asked through the host-side
// helpers: the factory and its classes, the component and controller split and their connection,
// buses and arrangements, the parameter list (unique ids, flags, step counts, the program-change
// parameter, and normalised, plain and text round trips of every parameter), units with names and
// no program list of the user presets (a VST3 host lists those from its own folder), the state
// round trip, and processing: empty blocks,
// silent inputs, changing block sizes, activation cycles and bypass. The processing checks run
// again in an extensive form over several sample rates and block sizes.

#include "engine/util/utf8.h"
#include "hosting/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "tests/integration/testing/user_presets.h"
#include "tools/host/test_signal.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"
#include "vst/text.h"
#include "vst/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace host;
using namespace vst3;

constexpr int32 kPresetCount = 3;

// Converts a VST3 128-unit string to UTF-8 so that the tests can check it for emptiness and print
// it in failure messages.
std::string text(const String128 s)
{
    return encodeUtf8(textView(s));
}

// Members are built in declaration order before the constructor body runs. The temporary home
// exists before HOME points at it, the bundle is loaded after that, and the presets are written
// last. They are destroyed in reverse order, so the module goes before the environment and the
// folder.
class Conformance : public testing::Test
{
protected:
    Conformance()
    {
        // A few user presets, so that the program parameter has entries to name.
        const integration_testing::UserPresets presets(module.factory(), home_.path());
        for (int32 k = 0; k < kPresetCount; ++k)
        {
            // Each preset gets a distinct name ("Preset 0" to "Preset 2") and a distinct value (2,
            // 3, 4) for parameter id 100, so no two of them hold the same state.
            presets.write("Preset " + std::to_string(k),
                          "<Preset><Param id=\"100\" val=\"" + std::to_string(k + 2) + "\"/></Preset>");
        }
    }

    // Collects the info of every index below the count. Failures are EXPECTs, so a bad index still
    // adds its zeroed info and the remaining parameters are still checked.
    std::vector<ParameterInfo> parameters(IEditController* controller)
    {
        std::vector<ParameterInfo> infos;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            ParameterInfo info{};
            EXPECT_EQ(controller->getParameterInfo(i, info), kResultOk) << i;
            infos.push_back(info);
        }
        ParameterInfo beyond{};
        // The index equal to the count and a negative index must both be refused, not answered
        // with some parameter's info.
        EXPECT_NE(controller->getParameterInfo(controller->getParameterCount(), beyond), kResultOk);
        EXPECT_NE(controller->getParameterInfo(-1, beyond), kResultOk);
        return infos;
    }

    platform::testing_support::TempFolder home_;
    // HOME is redirected for the whole life of the fixture, so the bundle's user preset folder
    // resolves under the temporary folder, not the real home.
    hosting_testing::ScopedEnv env_{"HOME", home_.path()};
    Vst3Module module{TS_VST3_BUNDLE};
    Ptr<HostContext> context = Ptr<HostContext>::adopt(new HostContext(false));
};

TEST_F(Conformance, FactoryListsAnAudioModuleAndItsControllerWithNamesAndUniqueIds)
{
    // Every class must have a name and a category. At least one audio module and one controller
    // must be listed, and their ids must differ.
    const std::vector<ClassDescription> classes = describeClasses(module.factory());
    ASSERT_FALSE(classes.empty());
    std::set<std::string> ids;
    int audio = 0;
    int controllers = 0;
    for (const ClassDescription& c : classes)
    {
        EXPECT_FALSE(c.name.empty());
        EXPECT_FALSE(c.category.empty());
        // The id is keyed by its full byte length, so zero bytes inside it still count towards
        // uniqueness.
        EXPECT_TRUE(ids.insert(std::string(c.cid.bytes, sizeof c.cid.bytes)).second)
            << "class ids are unique: " << c.name;
        // Adding a bool counts one for each exact category match.
        audio += c.category == "Audio Module Class";
        controllers += c.category == "Component Controller Class";
    }
    EXPECT_GE(audio, 1);
    EXPECT_GE(controllers, 1);
}

TEST_F(Conformance, ComponentNamesItsControllerAndBothAreConnected)
{
    PluginInstance instance(module.factory(), *context.get());
    TUID controllerId{};
    ASSERT_EQ(instance.component()->getControllerClassId(controllerId), kResultOk);
    const std::vector<ClassDescription> classes = describeClasses(module.factory());
    bool listed = false;
    for (const ClassDescription& c : classes)
    {
        // Accumulates over all classes, so the controller id may appear at any position in the
        // list.
        listed = listed || (c.category == "Component Controller Class" && uidEqual(c.cid, controllerId));
    }
    EXPECT_TRUE(listed) << "the component's controller is a class of the factory";
    // The component itself must answer for IConnectionPoint; that is how it is joined to its
    // controller.
    EXPECT_NE(Ptr<IConnectionPoint>::adopt(queryFace<IConnectionPoint>(instance.component())).get(), nullptr);
}

TEST_F(Conformance, BusesHaveNamesAndArrangementsOfTheirChannelCounts)
{
    PluginInstance instance(module.factory(), *context.get());
    for (BusDirection dir : {kInput, kOutput})
    {
        const int32 count = instance.component()->getBusCount(kAudio, dir);
        EXPECT_GE(count, 1);
        for (int32 i = 0; i < count; ++i)
        {
            BusInfo bus{};
            ASSERT_EQ(instance.component()->getBusInfo(kAudio, dir, i, bus), kResultOk);
            EXPECT_FALSE(text(bus.name).empty()) << "bus " << i;
            EXPECT_GT(bus.channelCount, 0);
            SpeakerArrangement arrangement = 0;
            ASSERT_EQ(instance.processor()->getBusArrangement(dir, i, arrangement), kResultOk);
            // The speaker arrangement the processor reports for a bus must hold as many channels
            // as that bus's info states.
            EXPECT_EQ(SpeakerArr::getChannelCount(arrangement), bus.channelCount) << "bus " << i;
        }
        BusInfo beyond{};
        // Index `count` is one past the last bus and must be refused.
        EXPECT_NE(instance.component()->getBusInfo(kAudio, dir, count, beyond), kResultOk);
    }
}

TEST_F(Conformance, ParameterIdsAreUniqueAndFlagsAndStepsAreConsistent)
{
    PluginInstance instance(module.factory(), *context.get());
    const std::vector<ParameterInfo> infos = parameters(instance.controller());
    ASSERT_FALSE(infos.empty());
    std::set<ParamID> ids;
    int programChanges = 0;
    for (const ParameterInfo& info : infos)
    {
        EXPECT_TRUE(ids.insert(info.id).second) << "id " << info.id << " twice";
        EXPECT_FALSE(text(info.title).empty()) << "id " << info.id;
        EXPECT_GE(info.stepCount, 0) << "id " << info.id;
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        // A list parameter with zero steps would offer a single entry, so lists must have at least
        // one step.
        if (info.flags & ParameterInfo::kIsList)
        {
            EXPECT_GT(info.stepCount, 0) << "a list has steps: id " << info.id;
        }
        if (info.flags & ParameterInfo::kIsProgramChange)
        {
            ++programChanges;
            // A list of N entries has N-1 steps. Three presets give 2 steps, at normalised 0, 0.5
            // and 1. So the program parameter lists exactly the written presets.
            EXPECT_EQ(info.stepCount, kPresetCount - 1) << "one step fewer than programs";
        }
    }
    // At most one program-change parameter may exist; having none passes.
    EXPECT_LE(programChanges, 1);
}

TEST_F(Conformance, EveryParameterRoundTripsBetweenNormalisedPlainAndText)
{
    PluginInstance instance(module.factory(), *context.get());
    IEditController* controller = instance.controller();
    for (const ParameterInfo& info : parameters(controller))
    {
        std::vector<double> values;
        if (info.stepCount > 0)
        {
            // Every step is tried. With stepCount 3 that is 0, 1/3, 2/3 and 1. Continuous
            // parameters are sampled at four fixed points instead.
            for (int32 k = 0; k <= info.stepCount; ++k)
            {
                values.push_back(static_cast<double>(k) / info.stepCount);
            }
        }
        else
        {
            values = {0.0, 0.25, 0.5, 1.0};
        }
        for (const double x : values)
        {
            const std::string where = text(info.title) + " at " + std::to_string(x);
            const ParamValue plain = controller->normalizedParamToPlain(info.id, x);
            // Normalised to plain and back must return within 1e-6.
            EXPECT_NEAR(controller->plainParamToNormalized(info.id, plain), x, 1e-6) << where;

            String128 shown{};
            ASSERT_EQ(controller->getParamStringByValue(info.id, x, shown), kResultOk) << where;
            // Where it stands, the program parameter of a state that is no listed preset (a fresh
            // instance's defaults) shows the state's own name, which may be none.
            if ((info.flags & ParameterInfo::kIsProgramChange) &&
                x == controller->getParamNormalized(info.id))
            {
                continue;
            }
            EXPECT_FALSE(text(shown).empty()) << where;
            ParamValue back = -1.0;
            ASSERT_EQ(controller->getParamValueByString(info.id, shown, back), kResultOk)
                << where << " shown as " << text(shown);
            if (info.stepCount > 0)
            {
                EXPECT_NEAR(back, x, 1e-9) << where << " shown as " << text(shown);
                // A host that keeps four decimals (0.3333 for the second of four values) still
                // means that step, in both conversions and in the value it sets.
                const double rounded = std::round(x * 1e4) / 1e4;
                // Exact equality: both 1/3 and 0.3333 must give the identical plain value, so a
                // stepped value maps to the step itself, not to a point between steps.
                EXPECT_EQ(controller->normalizedParamToPlain(info.id, rounded), plain) << where;
                // The program parameter is left out of the set. For the others, the stored value
                // must snap back to the exact step, for example 0.3333 read back as 0.333333.
                if (!(info.flags & ParameterInfo::kIsProgramChange))
                {
                    controller->setParamNormalized(info.id, rounded);
                    EXPECT_NEAR(controller->getParamNormalized(info.id), x, 1e-6) << where;
                }
            }
            else
            {
                // The text keeps six decimals of the plain value.
                EXPECT_NEAR(controller->normalizedParamToPlain(info.id, back), plain, 1e-5) << where;
            }
        }
    }
}

TEST_F(Conformance, UnitsHaveNamesAndNoProgramListOfTheUserPresets)
{
    PluginInstance instance(module.factory(), *context.get());
    // IUnitInfo is asked of the controller; without it the test stops.
    auto units = Ptr<IUnitInfo>::adopt(queryFace<IUnitInfo>(instance.controller()));
    ASSERT_TRUE(units);
    ASSERT_GE(units->getUnitCount(), 1);
    for (int32 i = 0; i < units->getUnitCount(); ++i)
    {
        UnitInfo unit{};
        ASSERT_EQ(units->getUnitInfo(i, unit), kResultOk);
        EXPECT_FALSE(text(unit.name).empty()) << "unit " << i << " has a name";
    }
    // A VST3 host lists the user presets from its own preset folder, not from a program list.
    EXPECT_EQ(units->getProgramListCount(), 0);
}

TEST_F(Conformance, SavedStateRestoresIntoAFreshInstanceAndSavesTheSame)
{
    PluginState saved;
    {
        PluginInstance instance(module.factory(), *context.get());
        RenderSettings settings;
        // Parameter 0 is set to 0.3 from the first sample, so the saved state differs from a fresh
        // instance's defaults.
        settings.changes = {{0, 0, 0.3}};
        render(instance, *context.get(),
               generateSignal("noise", instance.channelCount(kInput), 1024, 48000.0), settings);
        saved = instance.saveState();
    }
    PluginInstance fresh(module.factory(), *context.get());
    fresh.restoreState(saved);
    // The processor part must survive the round trip byte for byte. The controller's side is
    // checked only through parameter 0.
    EXPECT_EQ(fresh.saveState().processor, saved.processor);
    EXPECT_NEAR(fresh.controller()->getParamNormalized(0), 0.3, 1e-6);
}

// The processing checks, at one sample rate and one list of block sizes.
struct ProcessCase
{
    // The sample rate given to setupProcessing or to the render.
    double rate;
    // Block sizes in the order they are played; the largest sets the maximum block.
    std::vector<int> blocks;
};

class ConformanceProcessing : public Conformance, public testing::WithParamInterface<ProcessCase>
{
protected:
    // One process call of `frames` samples with every input silent and flagged so.
    tresult processSilence(PluginInstance& instance, int32 frames, int32 maxBlock)
    {
        // Every buffer is sized to the largest block, so each frame count in the case fits.
        // Outputs start at 1.0 and, afterwards, only finiteness is checked.
        std::vector<std::vector<float>> in(static_cast<std::size_t>(instance.channelCount(kInput)),
                                           std::vector<float>(static_cast<std::size_t>(maxBlock), 0.0f));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(instance.channelCount(kOutput)),
                                            std::vector<float>(static_cast<std::size_t>(maxBlock), 1.0f));
        std::vector<AudioBusBuffers> inBuses;
        std::vector<AudioBusBuffers> outBuses;
        std::vector<std::vector<float*>> pointers;
        // Deals consecutive channels to the buses in the order the instance lists them. This needs
        // channelCount(dir) to be at least the sum of the bus channel counts, or `next` runs past
        // the end.
        auto buses = [&](BusDirection dir, std::vector<std::vector<float>>& channels,
                         std::vector<AudioBusBuffers>& into)
        {
            std::size_t next = 0;
            for (const BusDescription& d : instance.buses(kAudio, dir))
            {
                std::vector<float*> p;
                for (int32 c = 0; c < d.channelCount; ++c)
                {
                    p.push_back(channels[next++].data());
                }
                pointers.push_back(std::move(p));
                AudioBusBuffers bus{};
                bus.numChannels = d.channelCount;
                // Every bit set flags each input channel silent, matching their zero samples.
                // Output flags start clear.
                bus.silenceFlags = dir == kInput ? ~uint64{0} : 0;
                into.push_back(bus);
            }
        };
        pointers.reserve(256);
        buses(kInput, in, inBuses);
        buses(kOutput, out, outBuses);
        // The channel pointer arrays are attached only after both directions are built. `p` walks
        // them in the order they were pushed: input buses first, then output buses.
        std::size_t p = 0;
        for (AudioBusBuffers& bus : inBuses)
        {
            bus.channelBuffers32 = pointers[p++].data();
        }
        for (AudioBusBuffers& bus : outBuses)
        {
            bus.channelBuffers32 = pointers[p++].data();
        }
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = static_cast<int32>(inBuses.size());
        data.numOutputs = static_cast<int32>(outBuses.size());
        data.inputs = inBuses.data();
        data.outputs = outBuses.data();
        // Only the first `frames` samples of each output are checked. An empty block checks none
        // and must still return kResultOk.
        const tresult result = instance.processor()->process(data);
        for (const auto& channel : out)
        {
            for (int32 i = 0; i < frames; ++i)
            {
                EXPECT_TRUE(std::isfinite(channel[static_cast<std::size_t>(i)]));
            }
        }
        return result;
    }
};

TEST_P(ConformanceProcessing, EmptyAndSilentBlocksAcrossActivationCycles)
{
    const ProcessCase& c = GetParam();
    // For {333, 1, 4096} this is 4096, which becomes maxSamplesPerBlock in the setup.
    const int maxBlock = *std::max_element(c.blocks.begin(), c.blocks.end());
    PluginInstance instance(module.factory(), *context.get());
    ProcessSetup setup{kRealtime, kSample32, maxBlock, c.rate};
    ASSERT_EQ(instance.processor()->setupProcessing(setup), kResultOk);
    // Three full cycles. Each starts processing after activation, plays an empty block then every
    // size, and stops processing before deactivating.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        ASSERT_EQ(instance.component()->setActive(1), kResultOk);
        instance.processor()->setProcessing(1);
        EXPECT_EQ(processSilence(instance, 0, maxBlock), kResultOk) << "an empty block";
        for (const int n : c.blocks)
        {
            EXPECT_EQ(processSilence(instance, n, maxBlock), kResultOk) << n << " silent samples";
        }
        instance.processor()->setProcessing(0);
        ASSERT_EQ(instance.component()->setActive(0), kResultOk);
    }
}

TEST_P(ConformanceProcessing, ChangingBlockSizesAndBypassGiveFiniteSound)
{
    const ProcessCase& c = GetParam();
    PluginInstance instance(module.factory(), *context.get());
    const AudioData input = generateSignal("noise", instance.channelCount(kInput), 4096, c.rate);
    RenderSettings settings;
    settings.blockSizes = c.blocks;
    settings.processMode = kRealtime;
    for (const ParameterInfo& info : parameters(instance.controller()))
    {
        // Every bypass parameter is switched on at sample 2048, halfway through the 4096-sample
        // input. The output is rendered across that change.
        if (info.flags & ParameterInfo::kIsBypass)
        {
            settings.changes.push_back({2048, info.id, 1.0});
        }
    }
    const AudioData output = render(instance, *context.get(), input, settings);
    ASSERT_EQ(output.channels.size(), static_cast<std::size_t>(instance.channelCount(kOutput)));
    double energy = 0.0;
    for (const auto& channel : output.channels)
    {
        // However the blocks are sized, the output must be exactly as long as the input.
        ASSERT_EQ(channel.size(), 4096u);
        for (const float v : channel)
        {
            ASSERT_TRUE(std::isfinite(v));
            energy += static_cast<double>(v) * v;
        }
    }
    // The output must not be all zero, so at least some sound comes through around the bypass.
    EXPECT_GT(energy, 0.0);
}

std::string processCaseName(const testing::TestParamInfo<ProcessCase>& info)
{
    // For example, 48000 Hz with blocks {333, 1, 4096} gives "Rate48000_333_1_4096". Names use
    // only letters, digits and underscores, as googletest requires.
    std::string name = "Rate" + std::to_string(static_cast<int>(info.param.rate));
    for (const int n : info.param.blocks)
    {
        name += "_" + std::to_string(n);
    }
    return name;
}

// Normal: one rate and the usual block sizes. Extensive: several rates, single samples, odd sizes
// and blocks larger than hosts usually give.
INSTANTIATE_TEST_SUITE_P(Normal, ConformanceProcessing,
                         testing::Values(ProcessCase{44100.0, {512, 256, 1024}}), processCaseName);
// Single-sample, odd-sized and oversized blocks, at rates from 22050 to 192000 Hz, all through the
// same two processing tests.
INSTANTIATE_TEST_SUITE_P(Extensive, ConformanceProcessing,
                         testing::Values(ProcessCase{22050.0, {1, 7, 64}},
                                         ProcessCase{48000.0, {333, 1, 4096}},
                                         ProcessCase{96000.0, {2048, 127}},
                                         ProcessCase{192000.0, {8192, 16}}),
                         processCaseName);
} // namespace
