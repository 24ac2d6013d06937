// Whatever order a host sets up, restores and starts the built plug-in in (a state before or after
// the setup, a setup at another rate first, an activation undone and done again, a first process
// call of no frames or of a few), in both forms: it reports no latency and asks for no latency
// change, and its output starts on its input's sample. An impulse at sample 0 comes out at sample 0
// and nowhere else.

#include "vst/host/component_handler.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace setup_order_latency_test
{
namespace
{
// Frames per block for every setup and for the block that carries the impulse. Every buffer holds
// this many samples, so the impulse block fills them exactly.
constexpr int kBlock = 512;

// What a sequence asks of the host before the block that carries the impulse.
struct Order
{
    // Given to SCOPED_TRACE, so a failure says which order it came from.
    const char* name;
    bool stateFirst = false;     // the state restored before any setup
    bool otherRateFirst = false; // set up, activated and deactivated at 44.1 kHz first
    bool stateAfterSetup = false;
    int firstFrames = -1; // a first process call of this many frames of silence; -1 none
};

// Each entry fills the fields in order: name, stateFirst, otherRateFirst, stateAfterSetup,
// firstFrames. Fields left out keep their defaults. For example, {"a first call of 16 frames",
// false, false, false, 16} only adds a silent 16-frame call before the impulse.
const Order kOrders[] = {
    {"set up and started"},
    {"a state first", true},
    {"another rate first", false, true},
    {"a state after the setup", false, false, true},
    {"another rate and a state in between", true, true, true},
    {"a first call of no frames", false, false, false, 0},
    {"a first call of 16 frames", false, false, false, 16},
    {"a state, then a first call of 16 frames", true, false, false, 16},
};

// The first channel's samples other than the first that are not 0, as text; empty when none.
std::string shifted(const std::vector<float>& channel)
{
    // Index 0 is skipped because the impulse is expected there. Any other nonzero sample means the
    // output was moved in time.
    std::string where;
    for (std::size_t i = 1; i < channel.size(); ++i)
    {
        // Entries stop being added once the text reaches 80 characters, so a long smear stays
        // readable. The check comes before each append, so the text can run one entry past 80.
        if (channel[i] != 0.0f && where.size() < 80)
            where += std::to_string(i) + "=" + std::to_string(channel[i]) + " ";
    }
    return where;
}

TEST(SetupOrderLatency, Vst3ReportsNoLatencyAndItsOutputStartsOnItsSampleInEveryOrder)
{
    // Because it is static, the bundle is loaded once and stays loaded until the program ends.
    static host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    // The default state is saved from a fresh instance. That instance is destroyed before the
    // loop, so each order restores the same untouched state.
    host::PluginState saved;
    {
        host::PluginInstance source(module.factory(), *context.get());
        saved = source.saveState();
    }
    for (const Order& order : kOrders)
    {
        SCOPED_TRACE(order.name);
        host::PluginInstance instance(module.factory(), *context.get());
        vst3::IAudioProcessor* processor = instance.processor();
        vst3::IComponent* component = instance.component();
        std::vector<vst3::uint32> latencies;
        // Latency is recorded after each step. Every reading must be 0, so a latency reported at
        // any point fails the test, not only the last one.
        const auto note = [&] { latencies.push_back(processor->getLatencySamples()); };
        note();
        if (order.stateFirst)
            instance.restoreState(saved);
        note();
        if (order.otherRateFirst)
        {
            // A different rate from the 48 kHz setup below, so any rate-dependent latency would
            // have to change back.
            vst3::ProcessSetup other{vst3::kOffline, vst3::kSample32, kBlock, 44100.0};
            ASSERT_EQ(processor->setupProcessing(other), vst3::kResultOk);
            component->setActive(1);
            note();
            component->setActive(0);
        }
        vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample32, kBlock, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        note();
        if (order.stateAfterSetup)
            instance.restoreState(saved);
        note();

        // Every channel of every bus, a bus record per bus as the plug-in describes them.
        std::vector<std::vector<float>> in, out;
        std::vector<float*> inPointers, outPointers;
        std::vector<vst3::AudioBusBuffers> inBuses, outBuses;
        // Buffers get one channel vector per channel of every described bus. Pointers are taken
        // only after the last resize, and bus records are made only after all pointers are in
        // place. Bus records point into the pointer vector, so it must not grow afterwards.
        // Example: a stereo bus then a mono bus gives first = 0, then 2.
        const auto lay = [&](vst3::BusDirection direction, std::vector<std::vector<float>>& buffers,
                             std::vector<float*>& pointers, std::vector<vst3::AudioBusBuffers>& buses)
        {
            const std::vector<host::BusDescription> described = instance.buses(vst3::kAudio, direction);
            for (const host::BusDescription& bus : described)
                buffers.resize(buffers.size() + static_cast<std::size_t>(bus.channelCount),
                               std::vector<float>(kBlock, 0.0f));
            for (auto& c : buffers)
                pointers.push_back(c.data());
            std::size_t first = 0;
            for (const host::BusDescription& bus : described)
            {
                // Channel count, no silence flags, and the bus's first channel pointer.
                buses.push_back({bus.channelCount, 0, {pointers.data() + first}});
                first += static_cast<std::size_t>(bus.channelCount);
            }
        };
        lay(vst3::kInput, in, inPointers, inBuses);
        lay(vst3::kOutput, out, outPointers, outBuses);
        vst3::ProcessData data{};
        data.processMode = vst3::kOffline;
        data.symbolicSampleSize = vst3::kSample32;
        data.numInputs = static_cast<vst3::int32>(inBuses.size());
        data.numOutputs = static_cast<vst3::int32>(outBuses.size());
        data.inputs = inBuses.data();
        data.outputs = outBuses.data();
        // All audio buses are switched on before activation. A bus left inactive might not be
        // processed.
        for (vst3::int32 i = 0; i < component->getBusCount(vst3::kAudio, vst3::kInput); ++i)
            component->activateBus(vst3::kAudio, vst3::kInput, i, 1);
        for (vst3::int32 i = 0; i < component->getBusCount(vst3::kAudio, vst3::kOutput); ++i)
            component->activateBus(vst3::kAudio, vst3::kOutput, i, 1);
        ASSERT_EQ(component->setActive(1), vst3::kResultOk);
        processor->setProcessing(1);
        note();
        if (order.firstFrames >= 0)
        {
            // Either 0 or 16 frames. The inputs are still silent here, so this call must not delay
            // the impulse.
            data.numSamples = order.firstFrames;
            ASSERT_EQ(processor->process(data), vst3::kResultOk);
            note();
        }
        // The impulse is written only after the optional first call. It goes on every input
        // channel at sample 0 of the full block.
        for (auto& c : in)
            c[0] = 1.0f;
        data.numSamples = kBlock;
        ASSERT_EQ(processor->process(data), vst3::kResultOk);
        note();
        processor->setProcessing(0);
        component->setActive(0);

        for (const vst3::uint32 latency : latencies)
            EXPECT_EQ(latency, 0u);
        // The handler keeps the restart flags the plug-in asked for. Only the latency bit is
        // checked.
        EXPECT_EQ(instance.handler().restartFlags() & vst3::kLatencyChanged, 0);
        for (std::size_t c = 0; c < out.size(); ++c)
        {
            // Each output channel must carry something at sample 0 and nothing later.
            EXPECT_NE(out[c][0], 0.0f) << "channel " << c + 1 << ": nothing at the impulse's sample";
            EXPECT_EQ(shifted(out[c]), "") << "channel " << c + 1;
        }
    }
}

TEST(SetupOrderLatency, Vst2ReportsNoLatencyAndItsOutputStartsOnItsSampleInEveryOrder)
{
    std::string chunk;
    {
        host::Vst2Plugin source(TS_VST2_LIBRARY);
        void* data = nullptr;
        // effGetChunk returns the size and sets data to bytes the source plug-in holds. They are
        // copied into chunk while the source still exists.
        const auto size = source.dispatch(vst2::effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 0);
        chunk.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    for (const Order& order : kOrders)
    {
        SCOPED_TRACE(order.name);
        host::Vst2Plugin plugin(TS_VST2_LIBRARY);
        vst2::AEffect& effect = plugin.effect();
        std::vector<int32_t> delays;
        // initialDelay is the latency field in the VST2 effect record. It is sampled at the same
        // points as in the VST3 test.
        const auto note = [&] { delays.push_back(effect.initialDelay); };
        const auto restore = [&]
        {
            // Each restore hands over a fresh copy with a writable buffer, so chunk stays
            // unchanged for later restores.
            std::string bytes = chunk;
            plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(bytes.size()), bytes.data());
        };
        note();
        if (order.stateFirst)
            restore();
        if (order.otherRateFirst)
        {
            // The rate goes in the float argument of dispatch.
            plugin.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
            plugin.dispatch(vst2::effSetBlockSize, 0, kBlock);
            plugin.dispatch(vst2::effMainsChanged, 0, 1);
            note();
            plugin.dispatch(vst2::effMainsChanged, 0, 0);
        }
        plugin.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin.dispatch(vst2::effSetBlockSize, 0, kBlock);
        if (order.stateAfterSetup)
            restore();
        note();
        // Value 1 turns the effect on, and the delay is read again right after.
        plugin.dispatch(vst2::effMainsChanged, 0, 1);
        note();

        // Buffers follow the channel counts in the effect record as they stand after activation.
        std::vector<std::vector<float>> in(static_cast<std::size_t>(effect.numInputs),
                                           std::vector<float>(kBlock, 0.0f));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(effect.numOutputs),
                                            std::vector<float>(kBlock, 0.0f));
        std::vector<float*> inPointers, outPointers;
        for (auto& c : in)
            inPointers.push_back(c.data());
        for (auto& c : out)
            outPointers.push_back(c.data());
        if (order.firstFrames >= 0)
        {
            // Silent first call of 0 or 16 frames, before the impulse is written.
            effect.processReplacing(&effect, inPointers.data(), outPointers.data(), order.firstFrames);
            note();
        }
        for (auto& c : in)
            c[0] = 1.0f;
        effect.processReplacing(&effect, inPointers.data(), outPointers.data(), kBlock);
        note();
        plugin.dispatch(vst2::effMainsChanged, 0, 0);

        // Every recorded delay must be 0, whatever the order of setup and restore.
        for (const int32_t delay : delays)
            EXPECT_EQ(delay, 0);
        for (std::size_t c = 0; c < out.size(); ++c)
        {
            EXPECT_NE(out[c][0], 0.0f) << "channel " << c + 1 << ": nothing at the impulse's sample";
            EXPECT_EQ(shifted(out[c]), "") << "channel " << c + 1;
        }
    }
}

} // namespace
} // namespace setup_order_latency_test
