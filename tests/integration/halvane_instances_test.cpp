// Instances of "Halvane 64X" playing at once, each on an audio thread of its own, as hosts that
// process in parallel run them; one is set up again, or ended, while the others play. Behind the
// scenes they share memory: the slabs that plugs and sample blocks are cut from, the curve tables
// of the waveshapers, the parsed documents and the texts every instance keeps. Each render must be
// exactly what one instance alone renders with the same settings, and under the thread sanitizer
// (scripts/sanitize.sh thread) any unguarded access between the instances fails the test.

#include "tests/integration/testing/halvane_curves.h"
#include "tools/halvane/halvane_design.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace halvane_instances_test
{

namespace
{
using namespace halvane;
using integration_testing::curveEntry;

constexpr int64_t kFrames = 6000;

// A host's setting of one render: its rate and block size. Moving between them makes an instance
// build its engine again, giving its plugs and sample blocks back while the others play.
struct Setting
{
    double rate;
    int block;
};
constexpr Setting kSettings[] = {{48000.0, 512}, {44100.0, 96}};

host::AudioData inputSignal(double rate)
{
    host::AudioData input;
    input.sampleRate = rate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames), 0.5f));
    return input;
}

// Curves switched while playing, so that waveshapers take other shared tables and let theirs go.
host::RenderSettings renderSettings(const Setting& setting)
{
    host::RenderSettings settings;
    settings.blockSizes = {setting.block};
    settings.changes = {
        {0, static_cast<vst3::ParamID>(curveAmountParameter(1)), 0.5},
        {1000, static_cast<vst3::ParamID>(bankShapeParameter(0)), curveEntry("Gate")},
        {2500, static_cast<vst3::ParamID>(bankShapeParameter(1)), curveEntry("Custom")},
        {4001, static_cast<vst3::ParamID>(bankShapeParameter(0)), curveEntry("Bounce")},
    };
    return settings;
}

struct Player
{
    vst3::Ptr<host::HostContext> context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    std::unique_ptr<host::PluginInstance> instance;
    std::vector<host::AudioData> outputs; // one per render
    std::string failure;
    std::thread thread;
};

// Player p renders 2 + p times, its settings taken in turn from setting p; the first player ends
// while the others still play.
constexpr int kPlayers = 3;
constexpr int kMostRenders = 2 + kPlayers - 1;

size_t settingOf(int player, int render)
{
    return static_cast<size_t>(player + render) % std::size(kSettings);
}

TEST(HalvaneInstances, InstancesPlayingAtOnceOnThreadsOfTheirOwnEachRenderWhatOneAloneRenders)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    std::vector<host::RenderSettings> settings;
    std::vector<host::AudioData> inputs;
    for (const Setting& setting : kSettings)
    {
        settings.push_back(renderSettings(setting));
        inputs.push_back(inputSignal(setting.rate));
    }
    // A render goes on from the values the one before it left: what one instance alone renders in
    // the same turns, from each first setting.
    std::vector<std::vector<host::AudioData>> alone(std::size(kSettings));
    for (int first = 0; first < static_cast<int>(std::size(kSettings)); ++first)
    {
        auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
        host::PluginInstance instance(module.factory(), *context.get());
        for (int r = 0; r < kMostRenders; ++r)
        {
            const size_t s = settingOf(first, r);
            alone[static_cast<size_t>(first)].push_back(
                host::render(instance, *context.get(), inputs[s], settings[s]));
        }
    }

    // Made on this thread, as hosts make them on theirs.
    std::vector<Player> players(kPlayers);
    for (Player& player : players)
        player.instance = std::make_unique<host::PluginInstance>(module.factory(), *player.context.get());
    std::atomic<int> ready{0};
    for (int p = 0; p < kPlayers; ++p)
    {
        Player& player = players[static_cast<size_t>(p)];
        player.thread = std::thread(
            [&, p]
            {
                ready.fetch_add(1, std::memory_order_acq_rel);
                while (ready.load(std::memory_order_acquire) < kPlayers)
                    std::this_thread::yield();
                try
                {
                    for (int r = 0; r < 2 + p; ++r)
                    {
                        const size_t s = settingOf(p, r);
                        player.outputs.push_back(
                            host::render(*player.instance, *player.context.get(), inputs[s], settings[s]));
                    }
                }
                catch (const std::exception& e)
                {
                    player.failure = e.what();
                }
            });
    }
    for (int p = 0; p < kPlayers; ++p)
    {
        Player& player = players[static_cast<size_t>(p)];
        player.thread.join();
        player.instance.reset(); // while the later players may still be playing
        EXPECT_EQ(player.failure, "") << "player " << p;
        const std::vector<host::AudioData>& expected = alone[static_cast<size_t>(p) % std::size(kSettings)];
        for (size_t r = 0; r < player.outputs.size(); ++r)
        {
            EXPECT_TRUE(player.outputs[r].channels == expected[r].channels)
                << "player " << p << ", render " << r << " at "
                << kSettings[settingOf(p, static_cast<int>(r))].rate << " Hz";
        }
    }
}

} // namespace

} // namespace halvane_instances_test
