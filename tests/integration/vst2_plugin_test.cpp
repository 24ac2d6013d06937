// The built VST 2.4 library loaded as a VST 2.4 host loads it, against the VST3 bundle built from
// the same code and documents: the same channels, the same audio for the same input and
// parameters, the parameter list without the MIDI controller parameters, a chunk that carries
// a parameter into a fresh instance, and enumerated parameters that take their value names and the
// value nearest a host's normalised value on both sides.

#include "engine/util/utf8.h"
#include "platform/library.h"
#include "tools/host/command_line.h"
#include "tools/host/test_signal.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/midi_mapping.h"
#include "vst/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{
using namespace host;

constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 12000;

// Runs the host's thread, as a host runs it between its calls into the plug-in, until the wrapper's
// timer has carried `value` of parameter `index` to the controller. The timer ticks on the thread
// that made the plug-in: on Windows through that thread's window messages.
bool controllerReaches(vst2::AEffect& effect, int32_t index, float value)
{
    auto thread = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    return thread->runUntil([&] { return effect.getParameter(&effect, index) == value; },
                            std::chrono::seconds(2));
}

// A host value past 0..1 is read back, carried and saved as the end it passed; one that is not
// finite is no value, and the parameter keeps what it had.
// The plug-in's chunk as the host takes it (effGetChunk): the two sizes, then the processor's and
// the controller's parts. Empty when the plug-in answers none.
std::string chunkOf(Vst2Plugin& plugin)
{
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr)
    {
        return {};
    }
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

TEST(Vst2Plugin, HostValuesPastTheEndsAreHeldAndNonFiniteOnesAreIgnored)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    effect.setParameter(&effect, 0, 0.25f);
    ASSERT_TRUE(controllerReaches(effect, 0, 0.25f));
    for (const float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        effect.setParameter(&effect, 0, value);
        EXPECT_EQ(effect.getParameter(&effect, 0), 0.25f) << value;
    }
    const struct
    {
        float sent;
        float held;
    } cases[] = {{5.0f, 1.0f}, {-3.0f, 0.0f}};
    for (const auto& c : cases)
    {
        effect.setParameter(&effect, 0, c.sent);
        EXPECT_EQ(effect.getParameter(&effect, 0), c.held) << c.sent;
        EXPECT_TRUE(controllerReaches(effect, 0, c.held)) << c.sent;
    }
}

// A sample rate the engine cannot run is refused as the VST3 processor refuses it: the rate before
// it stays (44100 Hz until a host gives one), and the outputs are those of a render at that rate.
TEST(Vst2Plugin, ASampleRateTheEngineCannotRunKeepsTheRateBefore)
{
    constexpr int64_t kShortFrames = 1024;
    AudioData input = generateSignal("noise", 64, kShortFrames, 44100.0);
    const AudioData expected = Vst2Plugin(TS_VST2_LIBRARY).render(input, 256);
    for (const double rate : {0.5, 0.999, 1e-30, 999.0, 2e6})
    {
        input.sampleRate = rate;
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        const AudioData output = plugin.render(input, 256);
        EXPECT_TRUE(output.channels == expected.channels) << rate;
    }
}

TEST(Vst2Plugin, RendersWhatTheVst3BundleRendersForTheSameInputAndParameters)
{
    Vst2Plugin vst2Plugin(TS_VST2_LIBRARY);
    Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance vst3Plugin(module.factory(), *context.get());

    const int32_t channels = vst2Plugin.effect().numInputs;
    ASSERT_EQ(channels, vst3Plugin.channelCount(vst3::kInput));
    ASSERT_EQ(vst2Plugin.effect().numOutputs, vst3Plugin.channelCount(vst3::kOutput));
    ASSERT_GT(vst2Plugin.effect().numParams, 0);

    // The first parameter of both lists is the document's first host parameter.
    vst3::ParameterInfo first{};
    ASSERT_EQ(vst3Plugin.controller()->getParameterInfo(0, first), vst3::kResultOk);
    char name[256] = {};
    vst2Plugin.dispatch(vst2::effGetParamName, 0, 0, name);
    EXPECT_EQ(encodeUtf8(vst3::textView(first.title)), name);

    const AudioData input = generateSignal("noise", channels, kFrames, kRate);
    RenderSettings settings;
    settings.blockSizes = {512};
    settings.changes = {{0, first.id, 0.3}};
    const AudioData expected = render(vst3Plugin, *context.get(), input, settings);
    const AudioData actual = vst2Plugin.render(input, 512, {{0, 0, 0.3f}});

    ASSERT_EQ(actual.channels.size(), expected.channels.size());
    double energy = 0.0;
    for (std::size_t c = 0; c < actual.channels.size(); ++c)
    {
        for (int64_t i = 0; i < kFrames; ++i)
        {
            const auto n = static_cast<std::size_t>(i);
            ASSERT_NEAR(actual.channels[c][n], expected.channels[c][n], 1e-6)
                << "channel " << c << " sample " << i;
            energy += static_cast<double>(actual.channels[c][n]) * actual.channels[c][n];
        }
    }
    EXPECT_GT(energy, 0.0) << "the comparison is of sound, not of silence";
}

TEST(Vst2Plugin, ParameterListIsTheControllersLessProgramAndChannelOneControllers)
{
    Vst2Plugin vst2Plugin(TS_VST2_LIBRARY);
    Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance vst3Plugin(module.factory(), *context.get());

    // What a VST 2.4 host should see: every parameter of the VST3 list but the program parameter
    // (programs are the host's own list there) and those the controller assigns to a MIDI
    // controller on channel 1, which stand for MIDI and not for the musician's sound, whether or
    // not the plug-in takes MIDI (the shipped effect does not). The musician's parameters keep
    // their places at the head of the list, where saved projects find them.
    auto mapping =
        vst3::Ptr<vst3::IMidiMapping>::adopt(vst3::queryFace<vst3::IMidiMapping>(vst3Plugin.controller()));
    ASSERT_TRUE(mapping);
    std::set<vst3::ParamID> assigned;
    for (vst3::int16 number = 0; number < 130; ++number)
    {
        vst3::ParamID id = 0;
        if (mapping->getMidiControllerAssignment(0, 0, number, id) == vst3::kResultOk)
        {
            assigned.insert(id);
        }
    }
    std::vector<std::string> expected;
    for (vst3::int32 i = 0; i < vst3Plugin.controller()->getParameterCount(); ++i)
    {
        vst3::ParameterInfo info{};
        vst3Plugin.controller()->getParameterInfo(i, info);
        if (!assigned.count(info.id) && !(info.flags & vst3::ParameterInfo::kIsProgramChange))
        {
            expected.push_back(encodeUtf8(vst3::textView(info.title)));
        }
    }
    EXPECT_EQ(assigned.size(), 130u);
    EXPECT_EQ(vst2Plugin.parameterNames(), expected);
    EXPECT_EQ(vst2Plugin.effect().numParams, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(vst2Plugin.dispatch(vst2::effGetVstVersion), 2400);
    EXPECT_NE(vst2Plugin.effect().uniqueID, 0);
}

TEST(Vst2Plugin, ChunkCarriesAParameterIntoAFreshInstance)
{
    std::string chunk;
    {
        Vst2Plugin saved(TS_VST2_LIBRARY);
        vst2::AEffect& effect = saved.effect();
        effect.setParameter(&effect, 0, 0.25f);
        saved.render(generateSignal("noise", effect.numInputs, 2048, kRate), 512);
        // The controller learns the value on the wrapper's timer.
        controllerReaches(effect, 0, 0.25f);
        chunk = chunkOf(saved);
        ASSERT_GT(chunk.size(), 16u);
    }
    Vst2Plugin restored(TS_VST2_LIBRARY);
    restored.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
    vst2::AEffect& effect = restored.effect();
    EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), 0.25f);
}

// The outputs of `calls` process calls of `callFrames` each, with `announced` as the host's block
// size; every output sample starts as a value no effect makes.
std::vector<std::vector<float>> processInCalls(int32_t announced, int32_t callFrames, int32_t calls)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    const int32_t frames = callFrames * calls;
    const AudioData input = generateSignal("noise", effect.numInputs, frames, kRate);
    std::vector<std::vector<float>> output(static_cast<std::size_t>(effect.numOutputs),
                                           std::vector<float>(static_cast<std::size_t>(frames), 1.0e9f));
    plugin.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    plugin.dispatch(vst2::effSetBlockSize, 0, announced);
    plugin.dispatch(vst2::effMainsChanged, 0, 1);
    plugin.dispatch(vst2::effStartProcess);
    for (int32_t call = 0; call < calls; ++call)
    {
        const auto start = static_cast<std::size_t>(call * callFrames);
        std::vector<float*> inputs;
        std::vector<float*> outputs;
        for (const auto& channel : input.channels)
        {
            inputs.push_back(const_cast<float*>(channel.data()) + start);
        }
        for (auto& channel : output)
        {
            outputs.push_back(channel.data() + start);
        }
        effect.processReplacing(&effect, inputs.data(), outputs.data(), callFrames);
    }
    plugin.dispatch(vst2::effStopProcess);
    plugin.dispatch(vst2::effMainsChanged, 0, 0);
    return output;
}

TEST(Vst2Plugin, ABlockLongerThanAnnouncedFillsEveryOutputSampleInOrder)
{
    // One call of eight announced blocks against eight calls of one block each.
    const auto whole = processInCalls(64, 512, 1);
    const auto pieces = processInCalls(64, 64, 8);
    ASSERT_EQ(whole.size(), pieces.size());
    for (std::size_t c = 0; c < whole.size(); ++c)
    {
        for (std::size_t i = 0; i < whole[c].size(); ++i)
        {
            ASSERT_EQ(whole[c][i], pieces[c][i]) << "channel " << c << " sample " << i;
        }
    }
}

TEST(Vst2Plugin, AChunkWhoseControllerPartRunsPastItsEndChangesNothing)
{
    std::string chunk;
    {
        Vst2Plugin saved(TS_VST2_LIBRARY);
        vst2::AEffect& effect = saved.effect();
        effect.setParameter(&effect, 0, 0.25f);
        saved.render(generateSignal("noise", effect.numInputs, 512, kRate), 512);
        chunk = chunkOf(saved);
        ASSERT_GT(chunk.size(), 16u);
    }
    // The controller's part is what follows the processor's; claim one byte more than that.
    uint64_t processorSize = 0;
    uint64_t controllerSize = 0;
    for (int i = 7; i >= 0; --i)
    {
        processorSize = (processorSize << 8) | static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
        controllerSize =
            (controllerSize << 8) | static_cast<unsigned char>(chunk[static_cast<std::size_t>(8 + i)]);
    }
    ASSERT_EQ(chunk.size(), 16 + processorSize + controllerSize);
    std::string overlong = chunk;
    overlong[8] = static_cast<char>(static_cast<unsigned char>(overlong[8]) + 1);

    Vst2Plugin restored(TS_VST2_LIBRARY);
    vst2::AEffect& effect = restored.effect();
    const float before = effect.getParameter(&effect, 0);
    ASSERT_NE(before, 0.25f);
    restored.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(overlong.size()), overlong.data());
    EXPECT_EQ(effect.getParameter(&effect, 0), before);
    restored.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
    EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), 0.25f) << "the intact chunk restores";
}

// A host that edits and then loads a chunk before the wrapper's next tick reads the chunk's value
// back, then and ticks later: the edit it made before the load is gone with the state it edited.
TEST(Vst2Plugin, AChunkRestoredRightAfterAnEditReplacesTheEditedValue)
{
    std::string chunk;
    {
        Vst2Plugin saved(TS_VST2_LIBRARY);
        vst2::AEffect& effect = saved.effect();
        effect.setParameter(&effect, 0, 0.3f);
        chunk = chunkOf(saved);
        ASSERT_GT(chunk.size(), 16u);
    }
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    effect.setParameter(&effect, 0, 0.8f);
    plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
    EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), 0.3f);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // past two of the wrapper's ticks
    EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), 0.3f);
}

// A host's audio thread: blocks of 64 samples, about one a millisecond, until it is destroyed.
class AudioThread
{
public:
    explicit AudioThread(vst2::AEffect& effect)
        : effect_(effect), in_(static_cast<std::size_t>(std::max(effect.numInputs, effect.numOutputs)),
                               std::vector<float>(kBlock)),
          thread_([this] { run(); })
    {
    }
    ~AudioThread()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    static constexpr std::size_t kBlock = 64;
    void run()
    {
        std::vector<std::vector<float>> out(in_.size(), std::vector<float>(kBlock));
        std::vector<float*> inputs;
        std::vector<float*> outputs;
        for (std::size_t c = 0; c < in_.size(); ++c)
        {
            inputs.push_back(in_[c].data());
            outputs.push_back(out[c].data());
        }
        while (!stop_.load())
        {
            effect_.processReplacing(&effect_, inputs.data(), outputs.data(), static_cast<int32_t>(kBlock));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    vst2::AEffect& effect_;
    std::vector<std::vector<float>> in_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

enum class Moment
{
    NeverActivated,
    Suspended,
    // Resumed, and no process calls: a muted or frozen track in many hosts.
    ResumedIdle,
    Processing,
};

class HostEditTest : public ::testing::TestWithParam<Moment>
{
};

// A host saves right after its edits (a project save, an undo point): every edit is in what
// getParameter answers and in the chunk at once, whether or not audio runs.
TEST_P(HostEditTest, ReachesGetParameterAndTheChunkAtOnce)
{
    constexpr int32_t kEdited = 9;
    std::string chunk;
    std::vector<float> edited;
    {
        Vst2Plugin saved(TS_VST2_LIBRARY);
        vst2::AEffect& effect = saved.effect();
        ASSERT_GE(effect.numParams, kEdited);
        std::unique_ptr<AudioThread> audio;
        if (GetParam() != Moment::NeverActivated)
        {
            saved.render(generateSignal("noise", effect.numInputs, 1024, kRate), 64);
        }
        if (GetParam() == Moment::ResumedIdle || GetParam() == Moment::Processing)
        {
            saved.dispatch(vst2::effMainsChanged, 0, 1);
            saved.dispatch(vst2::effStartProcess);
        }
        if (GetParam() == Moment::Processing)
        {
            audio = std::make_unique<AudioThread>(effect);
        }
        // Parameter 0 twice (the last value counts), then one edit each of the next ones.
        const float before = effect.getParameter(&effect, 0);
        for (const float value : {0.75f, 0.25f})
        {
            ASSERT_NE(value, before);
            effect.setParameter(&effect, 0, value);
            EXPECT_EQ(effect.getParameter(&effect, 0), value);
        }
        edited.push_back(0.25f);
        for (int32_t index = 1; index < kEdited; ++index)
        {
            const float value = effect.getParameter(&effect, index) < 0.5f ? 1.0f : 0.0f;
            effect.setParameter(&effect, index, value);
            EXPECT_EQ(effect.getParameter(&effect, index), value) << index;
            edited.push_back(value);
        }
        chunk = chunkOf(saved);
        ASSERT_GT(chunk.size(), 16u);
        audio.reset();
    }
    Vst2Plugin restored(TS_VST2_LIBRARY);
    restored.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
    vst2::AEffect& effect = restored.effect();
    for (int32_t index = 0; index < kEdited; ++index)
    {
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, index), edited[static_cast<std::size_t>(index)])
            << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, HostEditTest,
                         ::testing::Values(Moment::NeverActivated, Moment::Suspended, Moment::ResumedIdle,
                                           Moment::Processing),
                         [](const ::testing::TestParamInfo<Moment>& info)
                         {
                             switch (info.param)
                             {
                             case Moment::NeverActivated:
                                 return "NeverActivated";
                             case Moment::Suspended:
                                 return "Suspended";
                             case Moment::ResumedIdle:
                                 return "ResumedIdle";
                             case Moment::Processing:
                                 return "Processing";
                             }
                             return "";
                         });

TEST(Vst2Plugin, TextEntryTakesAnEnumeratedParametersValueNamesAndRefusesOthers)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    const std::vector<std::string> names = plugin.parameterNames();
    const auto shape = std::find(names.begin(), names.end(), "Bank 1 Shape");
    ASSERT_NE(shape, names.end());
    const auto index = static_cast<int32_t>(shape - names.begin());
    char gate[] = "Gate";
    EXPECT_EQ(plugin.dispatch(vst2::effString2Parameter, index, 0, gate), 1);
    EXPECT_TRUE(controllerReaches(effect, index, 3.0f / 7.0f)) << "the fourth of eight shapes";
    char display[vst2::kVstMaxParamStrLen + 1] = {};
    plugin.dispatch(vst2::effGetParamDisplay, index, 0, display);
    EXPECT_STREQ(display, "Gate");

    char unknown[] = "Loud";
    EXPECT_EQ(plugin.dispatch(vst2::effString2Parameter, index, 0, unknown), 0);
    char number[] = "5";
    EXPECT_EQ(plugin.dispatch(vst2::effString2Parameter, index, 0, number), 1);
    EXPECT_TRUE(controllerReaches(effect, index, 5.0f / 7.0f))
        << "a number is the value's index; the unknown name changed nothing";
}

// The processor's part of the plug-in's chunk, once the host's edits have reached it.
std::string processorStateOf(Vst2Plugin& plugin)
{
    const std::string chunk = chunkOf(plugin);
    if (chunk.size() < 16)
    {
        return {};
    }
    uint64_t processorSize = 0;
    for (int i = 7; i >= 0; --i)
    {
        processorSize = (processorSize << 8) | static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
    }
    return chunk.substr(16, std::min<uint64_t>(processorSize, chunk.size() - 16));
}

// The plug-in's chunk: the two sizes, little-endian, then the processor's and the controller's parts.
std::string wrapperChunk(const std::string& processor, const std::string& controller)
{
    std::string chunk;
    for (const uint64_t size : {uint64_t{processor.size()}, uint64_t{controller.size()}})
    {
        for (int i = 0; i < 8; ++i)
        {
            chunk.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
        }
    }
    return chunk + processor + controller;
}

// The processor's state of `text`: its byte count, little-endian, then the text.
std::string processorPart(const std::string& text)
{
    std::string part;
    for (int i = 0; i < 4; ++i)
    {
        part.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
    }
    return part + text;
}

std::string programNameOf(Vst2Plugin& plugin)
{
    char name[vst2::kVstMaxProgNameLen + 1] = {};
    plugin.dispatch(vst2::effGetProgramName, 0, 0, name);
    return name;
}

// A chunk whose processor's part is no state of the plug-in is refused whole: the call answers 0,
// and the host's edit made just before it, not yet handed to the processor, stays on both sides, in
// the next chunk, and with the program shown.
TEST(Vst2Plugin, AChunkWithADamagedProcessorPartChangesNothingOnEitherSide)
{
    std::string processor;
    std::string controller;
    std::string edited;
    {
        Vst2Plugin other(TS_VST2_LIBRARY);
        vst2::AEffect& effect = other.effect();
        effect.setParameter(&effect, 0, 0.1f);
        const std::string chunk = chunkOf(other);
        ASSERT_GT(chunk.size(), 16u);
        processor = processorStateOf(other);
        controller = chunk.substr(16 + processor.size());
    }
    {
        Vst2Plugin reference(TS_VST2_LIBRARY);
        vst2::AEffect& effect = reference.effect();
        effect.setParameter(&effect, 0, 0.75f);
        edited = processorStateOf(reference);
    }
    const struct
    {
        const char* what;
        std::string chunk;
    } cases[] = {
        {"text that is no XML", wrapperChunk(processorPart("garbage"), controller)},
        {"XML that is no preset", wrapperChunk(processorPart("<Other/>"), controller)},
        {"cut XML", wrapperChunk(processorPart(processor.substr(4, processor.size() / 2)), controller)},
    };
    for (const auto& c : cases)
    {
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        vst2::AEffect& effect = plugin.effect();
        const vst2::VstIntPtr program = plugin.dispatch(vst2::effGetProgram);
        const std::string name = programNameOf(plugin);
        effect.setParameter(&effect, 0, 0.75f);
        std::string chunk = c.chunk;
        EXPECT_EQ(
            plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data()),
            0)
            << c.what;
        EXPECT_EQ(effect.getParameter(&effect, 0), 0.75f) << c.what;
        EXPECT_TRUE(controllerReaches(effect, 0, 0.75f)) << c.what;
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), program) << c.what;
        EXPECT_EQ(programNameOf(plugin), name) << c.what;
        EXPECT_EQ(processorStateOf(plugin), edited) << c.what;
    }
}

TEST(Vst2Plugin, AnEnumeratedParameterTakesTheValueNearestTheHostsNormalisedValue)
{
    // Eight shapes: shape k is the normalised value k / 7. The processor's state after a host's
    // value is its state after the shape's exact value, so both sides round alike.
    const struct
    {
        float sent;
        int shape;
        const char* shown;
    } cases[] = {
        {0.428f, 3, "Gate"},  {0.4f, 3, "Gate"},    {0.15f, 1, "Soft"},
        {0.07f, 0, "Linear"}, {0.93f, 7, "Custom"},
    };
    for (const auto& c : cases)
    {
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        vst2::AEffect& effect = plugin.effect();
        const std::vector<std::string> names = plugin.parameterNames();
        const auto index =
            static_cast<int32_t>(std::find(names.begin(), names.end(), "Bank 1 Shape") - names.begin());
        ASSERT_LT(index, static_cast<int32_t>(names.size()));
        const float exact = static_cast<float>(c.shape) / 7.0f;
        effect.setParameter(&effect, index, c.sent);
        controllerReaches(effect, index, exact);
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, index), exact) << c.sent;
        char display[vst2::kVstMaxParamStrLen + 1] = {};
        plugin.dispatch(vst2::effGetParamDisplay, index, 0, display);
        EXPECT_STREQ(display, c.shown) << c.sent;

        Vst2Plugin reference(TS_VST2_LIBRARY);
        reference.effect().setParameter(&reference.effect(), index, exact);
        EXPECT_EQ(processorStateOf(plugin), processorStateOf(reference)) << c.sent;
    }
}

// The interpolation and the curve amounts' sync are lists too: a host's value shows the name of the
// entry it chooses, cut as every display text to the format's 8 bytes with the terminator.
TEST(Vst2Plugin, TheInterpolationAndTheSyncShowTheirEntriesNames)
{
    const struct
    {
        const char* name;
        float sent;
        const char* shown;
    } cases[] = {
        {"Shape Interpolation", 0.0f, "Linear"},  {"Shape Interpolation", 0.5f, "Spline"},
        {"Shape Interpolation", 1.0f, "Lagrang"}, {"Curve Amount Sync", 0.0f, "Free"},
        {"Curve Amount Sync", 1.0f, "LFO 1 C"},
    };
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    const std::vector<std::string> names = plugin.parameterNames();
    for (const auto& c : cases)
    {
        const auto index =
            static_cast<int32_t>(std::find(names.begin(), names.end(), c.name) - names.begin());
        ASSERT_LT(index, static_cast<int32_t>(names.size())) << c.name;
        effect.setParameter(&effect, index, c.sent);
        for (int i = 0; i < 200 && effect.getParameter(&effect, index) != c.sent; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        char display[vst2::kVstMaxParamStrLen + 1] = {};
        plugin.dispatch(vst2::effGetParamDisplay, index, 0, display);
        EXPECT_STREQ(display, c.shown) << c.name << " at " << c.sent;
    }
}

TEST(Vst2Plugin, ParametersDeclareTheirUnitsInBothFormats)
{
    Vst2Plugin vst2Plugin(TS_VST2_LIBRARY);
    Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance vst3Plugin(module.factory(), *context.get());
    const std::vector<std::string> names = vst2Plugin.parameterNames();
    const struct
    {
        const char* name;
        const char* unit;
    } cases[] = {{"LFO 1 Rate", "Hz"},
                 {"LFO 8 Depth", "%"},
                 {"Bank 2 Curve Amount", "%"},
                 {"Level 1", ""},
                 {"Bank 1 Shape", ""}};
    for (const auto& c : cases)
    {
        const auto at = std::find(names.begin(), names.end(), c.name);
        ASSERT_NE(at, names.end()) << c.name;
        const auto index = static_cast<int32_t>(at - names.begin());
        char label[vst2::kVstMaxParamStrLen + 1] = {};
        vst2Plugin.dispatch(vst2::effGetParamLabel, index, 0, label);
        EXPECT_STREQ(label, c.unit) << c.name;
        vst3::ParameterInfo info{};
        for (vst3::int32 i = 0; i < vst3Plugin.controller()->getParameterCount(); ++i)
        {
            vst3Plugin.controller()->getParameterInfo(i, info);
            if (encodeUtf8(vst3::textView(info.title)) == c.name)
            {
                break;
            }
        }
        EXPECT_EQ(encodeUtf8(vst3::textView(info.units)), c.unit) << c.name;
    }
}

TEST(Vst2Plugin, CommandLineHostRendersThroughTheVst24Entry)
{
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runHost({"render", TS_VST2_LIBRARY, "--signal", "sine", "--frames", "4800", "--set", "0=0.5@0"},
                      out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("(VST 2.4)"), std::string::npos) << out.str();

    std::ostringstream refused;
    EXPECT_EQ(runHost({"render", TS_VST2_LIBRARY, "--signal", "sine", "--note", "60=1@0"}, out, refused), 2);
}

// What a host does when it is not a VST 2 host.
vst2::VstIntPtr hostWithoutVersion(vst2::AEffect*, int32_t, int32_t, vst2::VstIntPtr, void*, float)
{
    return 0;
}

TEST(Vst2Plugin, EntryRefusesAHostThatAnswersNoVersion)
{
    platform::Library library(TS_VST2_LIBRARY);
    ASSERT_TRUE(library.isOpen()) << library.error();
    using Entry = vst2::AEffect* (*)(vst2::audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(library.symbol("VSTPluginMain"));
    auto main = reinterpret_cast<Entry>(library.symbol("MAIN"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(entry(hostWithoutVersion), nullptr);
    EXPECT_EQ(main(hostWithoutVersion), nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);
}

} // namespace
