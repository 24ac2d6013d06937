// The built VST 2.4 library given a sample rate (effSetSampleRate) while suspended, while resumed,
// and while a host thread plays: from the next block on the engine runs at every rate it can run,
// from a fresh start as after a resume, with the values and program it held; a rate it cannot run
// changes nothing, and the engine plays on as before. What the engine computes is what the patch's
// arithmetic computes at a rate (tools/halvane/reference_effect.h).

#include "plugin/preset_files/fxp_file.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/reference_effect.h"
#include "vst/host/vst2_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace vst2_sample_rate_test
{

namespace
{
using namespace halvane;
using host::Vst2Plugin;

constexpr int32_t kBlock = 512;
constexpr double kFirstRate = 44100.0;
// What the single-precision arithmetic of the plug-in and of the model may differ by at every rate
// (a few units in the last place of outputs near 1); the engine at another rate is off by far more
// within a block.
constexpr float kTolerance = 2e-6f;
constexpr float kLevel1 = 0.25f; // "Level 1" set before the first block: 2.5 on channel 1
constexpr double kLevel1Plain = 2.5;

using Block = std::vector<std::vector<float>>; // [channel][sample]

// A different steady level on every channel, the same in every block.
std::vector<float> inputLevels()
{
    std::vector<float> levels;
    for (int c = 0; c < kChannels; ++c)
        levels.push_back(1.0f - 0.25f * static_cast<float>(c % 4));
    return levels;
}

// The model's blocks at `rate` from a fresh start, for the settings the tests make.
std::vector<Block> modelBlocks(double rate, int count)
{
    ReferenceSettings settings;
    settings.levels[0] = kLevel1Plain;
    ReferenceEffect model(rate, settings);
    const std::vector<float> levels = inputLevels();
    std::vector<std::vector<float>> input(kChannels);
    std::vector<const float*> in;
    for (int c = 0; c < kChannels; ++c)
    {
        input[static_cast<size_t>(c)].assign(kBlock, levels[static_cast<size_t>(c)]);
        in.push_back(input[static_cast<size_t>(c)].data());
    }
    std::vector<Block> blocks;
    for (int b = 0; b < count; ++b)
    {
        Block block(kChannels, std::vector<float>(kBlock));
        std::vector<float*> out;
        for (auto& channel : block)
            out.push_back(channel.data());
        model.Process(in.data(), out.data(), kBlock);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

bool follows(const Block& played, const Block& model)
{
    for (size_t c = 0; c < played.size(); ++c)
        for (size_t i = 0; i < played[c].size(); ++i)
            if (!(std::fabs(played[c][i] - model[c][i]) <= kTolerance))
                return false;
    return true;
}

bool silent(const Block& played)
{
    for (const auto& channel : played)
        for (const float x : channel)
            if (x != 0.0f)
                return false;
    return true;
}

// A host's audio side: constant levels in, every block's output kept.
class Player
{
public:
    explicit Player(vst2::AEffect& effect)
        : effect_(effect), input_(static_cast<size_t>(effect.numInputs)),
          output_(static_cast<size_t>(effect.numOutputs), std::vector<float>(kBlock))
    {
        const std::vector<float> levels = inputLevels();
        for (size_t c = 0; c < input_.size(); ++c)
            input_[c].assign(kBlock, levels[c % levels.size()]);
        for (auto& channel : input_)
            inputs_.push_back(channel.data());
        for (auto& channel : output_)
            outputs_.push_back(channel.data());
    }
    Block play()
    {
        effect_.processReplacing(&effect_, inputs_.data(), outputs_.data(), kBlock);
        return output_;
    }

private:
    vst2::AEffect& effect_;
    std::vector<std::vector<float>> input_;
    Block output_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
};

std::string chunkOf(Vst2Plugin& plugin)
{
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    return size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

void setRate(Vst2Plugin& plugin, float rate)
{
    plugin.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
}

// An instance at the first rate with "Level 1" edited, resumed.
void prepare(Vst2Plugin& plugin)
{
    vst2::AEffect& effect = plugin.effect();
    setRate(plugin, static_cast<float>(kFirstRate));
    plugin.dispatch(vst2::effSetBlockSize, 0, kBlock);
    effect.setParameter(&effect, levelParameter(0), kLevel1);
}

void resume(Vst2Plugin& plugin)
{
    plugin.dispatch(vst2::effMainsChanged, 0, 1);
    plugin.dispatch(vst2::effStartProcess);
}

struct RateCase
{
    const char* name;
    float given;
    double runs; // the rate the engine runs afterwards
};

void PrintTo(const RateCase& rate, std::ostream* out)
{
    *out << rate.name;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

const RateCase kRates[] = {
    {"48000", 48000.0f, 48000.0},        {"96000", 96000.0f, 96000.0},
    {"22050", 22050.0f, 22050.0},        {"8000", 8000.0f, 8000.0},
    {"Lowest", 1000.0f, 1000.0},         {"1005", 1005.0f, 1005.0},
    {"SameRate", 44100.0f, 44100.0},     {"Below1000", 999.0f, kFirstRate},
    {"Half", 0.5f, kFirstRate},          {"Zero", 0.0f, kFirstRate},
    {"Negative", -48000.0f, kFirstRate}, {"AboveHighest", 1536001.0f, kFirstRate},
    {"NotANumber", kNaN, kFirstRate},    {"Infinite", kInfinity, kFirstRate},
};

class Vst2SampleRate : public testing::TestWithParam<RateCase>
{
};
} // namespace

TEST_P(Vst2SampleRate, WhileSuspendedTheNextResumeRunsTheEngineAtIt)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    prepare(plugin);
    setRate(plugin, GetParam().given);
    resume(plugin);
    Player player(plugin.effect());
    const std::vector<Block> model = modelBlocks(GetParam().runs, 4);
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE(follows(player.play(), model[static_cast<size_t>(b)])) << "block " << b;
}

TEST_P(Vst2SampleRate, WhileResumedTheEngineRunsAtItFromTheNextBlockKeepingItsState)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    prepare(plugin);
    resume(plugin);
    Player player(effect);
    constexpr int kBefore = 3;
    constexpr int kAfter = 4;
    for (int b = 0; b < kBefore; ++b)
        player.play();
    const std::string chunk = chunkOf(plugin);
    const auto program = plugin.dispatch(vst2::effGetProgram);

    setRate(plugin, GetParam().given);
    const bool changed = GetParam().runs != kFirstRate;
    // A new rate starts the engine afresh; otherwise it plays on from where it was.
    const std::vector<Block> model = modelBlocks(GetParam().runs, kAfter + (changed ? 0 : kBefore));
    if (changed)
    {
        ASSERT_FALSE(follows(model[0], modelBlocks(kFirstRate, 1)[0])) << "the rates sound alike";
    }
    for (int b = 0; b < kAfter; ++b)
        EXPECT_TRUE(follows(player.play(), model[static_cast<size_t>(b + (changed ? 0 : kBefore))]))
            << "block " << b << " after the call";
    EXPECT_EQ(effect.getParameter(&effect, levelParameter(0)), kLevel1);
    EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), program);
    EXPECT_EQ(chunkOf(plugin), chunk);
}

// A host thread plays on while another gives the rate: the blocks are the old engine's until the
// call takes the processor, silent while the engine is built again, and the new engine's from a
// fresh start at the latest from the first block that begins after the call returned.
TEST_P(Vst2SampleRate, WhilePlayingOnAnotherThreadNoBlockPlaysAnythingButEitherEngine)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    prepare(plugin);
    resume(plugin);
    const std::string chunk = chunkOf(plugin);
    constexpr int kMostBlocks = 400;
    std::vector<Block> played;
    played.reserve(kMostBlocks);
    std::atomic<int> blocks{0};
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            Player player(effect);
            const auto period = std::chrono::duration<double>(kBlock / kFirstRate / 4);
            while (!stop.load() && blocks.load() < kMostBlocks)
            {
                played.push_back(player.play());
                blocks.fetch_add(1);
                std::this_thread::sleep_for(period);
            }
        });
    while (blocks.load() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = blocks.load();
    setRate(plugin, GetParam().given);
    const int returned = blocks.load() + 1; // this block may have begun before the call returned
    while (blocks.load() < returned + 4 && blocks.load() < kMostBlocks)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    host.join();
    ASSERT_GE(static_cast<int>(played.size()), returned + 4);

    const bool changed = GetParam().runs != kFirstRate;
    const int count = static_cast<int>(played.size());
    const std::vector<Block> old = modelBlocks(kFirstRate, count);
    for (int b = 0; b < before; ++b)
        ASSERT_TRUE(follows(played[static_cast<size_t>(b)], old[static_cast<size_t>(b)])) << "block " << b;
    if (!changed)
    {
        for (int b = before; b < count; ++b)
            EXPECT_TRUE(follows(played[static_cast<size_t>(b)], old[static_cast<size_t>(b)]))
                << "block " << b;
    }
    else
    {
        // The old engine, then silence, then the new engine from its first block.
        int b = before;
        while (b < count && follows(played[static_cast<size_t>(b)], old[static_cast<size_t>(b)]))
            ++b;
        while (b < count && silent(played[static_cast<size_t>(b)]))
            ++b;
        EXPECT_LE(b, returned) << "the new engine's first block";
        const std::vector<Block> fresh = modelBlocks(GetParam().runs, count - b);
        for (int n = 0; b + n < count; ++n)
            EXPECT_TRUE(follows(played[static_cast<size_t>(b + n)], fresh[static_cast<size_t>(n)]))
                << "block " << b + n << ", the new engine's block " << n;
    }
    EXPECT_EQ(effect.getParameter(&effect, levelParameter(0)), kLevel1);
    EXPECT_EQ(chunkOf(plugin), chunk);
    plugin.dispatch(vst2::effStopProcess);
    plugin.dispatch(vst2::effMainsChanged, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, Vst2SampleRate, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

} // namespace vst2_sample_rate_test
