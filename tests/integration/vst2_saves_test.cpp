// The built VST 2.4 library saved by a host while it plays, as hosts save a project or an undo point
// right after an edit, at large and small blocks: the audio thread never plays a silent block because a save
// is under way, every chunk holds the edit made before it, a save while playing returns with the first
// block that begins after it asks (within one device period), and one while the host gives no blocks
// returns at once.

#include "plugin/preset_files/fxp_file.h"
#include "tools/host/test_signal.h"
#include "vst/host/vst2_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace vst2_saves_test
{

namespace
{
using namespace host;
using Clock = std::chrono::steady_clock;

constexpr int32_t kEdited = 1; // "Level 2": channel 1 plays on whatever it is
constexpr float kValues[] = {0.25f, 0.75f};

// The processor's part of the plug-in's chunk.
std::string processorState(Vst2Plugin& plugin)
{
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    const auto states = size > 0 ? preset_files::splitWrapperChunk(std::string_view(
                                       static_cast<const char*>(data), static_cast<std::size_t>(size)))
                                 : std::nullopt;
    return states ? std::string(states->component) : std::string();
}

void resume(Vst2Plugin& plugin, int32_t block, double rate)
{
    plugin.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    plugin.dispatch(vst2::effSetBlockSize, 0, block);
    plugin.dispatch(vst2::effMainsChanged, 0, 1);
    plugin.dispatch(vst2::effStartProcess);
}

// How a host's audio thread calls: `blocksPerPeriod` blocks of `block` samples back to back at the
// start of each device period, or one block a period that now and then comes up to one and a half
// blocks late. Small blocks come far more often than a busy machine keeps its threads on time. A
// high rate keeps the device periods, and so many saves, short.
struct Pattern
{
    const char* name;
    int32_t blocksPerPeriod;
    bool lateBlocks;
    int32_t block;
    double rate;
    int saves;
};

// How long a thread of a loaded machine may wait for a processor after it could run: what a save
// usually takes beyond the end of the block that holds its edit. One that waits longer (kept from
// running just before its block begins) takes the block after it.
constexpr auto kWakeAllowance = std::chrono::milliseconds(5);
// What the worst save of a run may take beyond that block on a loaded machine, whose threads now and
// then stand still for as long as 100 ms (seen with 1,000 saves at a load of 8 to 12): half a
// second, by which a save that waited for many device periods shows.
constexpr auto kLateAllowance = std::chrono::milliseconds(500);

// When a block began and ended.
struct BlockTimes
{
    Clock::time_point start;
    Clock::time_point end;
};

void PrintTo(const Pattern& pattern, std::ostream* out)
{
    *out << pattern.name;
}

// A host's audio thread playing noise in that pattern until it is destroyed. It counts the blocks
// that came out silent on channel 1, which plays the noise whatever the edits are.
class PlayingHost
{
public:
    PlayingHost(vst2::AEffect& effect, Pattern pattern)
        : effect_(effect), pattern_(pattern),
          input_(generateSignal("noise", effect.numInputs, pattern.block, pattern.rate)),
          output_(static_cast<std::size_t>(effect.numOutputs), std::vector<float>(pattern.block)),
          times_(kMostBlocks), thread_([this] { run(); })
    {
    }
    ~PlayingHost()
    {
        stop_.store(true);
        thread_.join();
    }
    // From now on a silent block counts (the first blocks may hold the effect's latency).
    void startCounting() { counting_.store(true); }
    int64_t blocks() const { return blocks_.load(); }
    int64_t silentBlocks() const { return silent_.load(); }
    // The end of the first block that began at `time` or later; nullopt when none has ended yet.
    std::optional<Clock::time_point> endOfFirstBlockFrom(Clock::time_point time) const
    {
        const auto ended = static_cast<std::size_t>(std::min<int64_t>(blocks_.load(), kMostBlocks));
        for (std::size_t b = 0; b < ended; ++b)
            if (times_[b].start >= time)
                return times_[b].end;
        return std::nullopt;
    }

private:
    static constexpr int64_t kMostBlocks = 1 << 20;

    void run()
    {
        std::vector<float*> inputs;
        std::vector<float*> outputs;
        for (auto& channel : input_.channels)
            inputs.push_back(channel.data());
        for (auto& channel : output_)
            outputs.push_back(channel.data());
        const auto block = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(pattern_.block / pattern_.rate));
        const auto period = block * pattern_.blocksPerPeriod;
        uint32_t random = 12345;
        auto start = Clock::now();
        while (!stop_.load())
        {
            for (int32_t b = 0; b < pattern_.blocksPerPeriod; ++b)
            {
                for (auto& channel : output_)
                    std::fill(channel.begin(), channel.end(), 1.0e9f);
                const auto begun = Clock::now();
                effect_.processReplacing(&effect_, inputs.data(), outputs.data(), pattern_.block);
                const int64_t index = blocks_.load();
                if (index < kMostBlocks)
                    times_[static_cast<std::size_t>(index)] = {begun, Clock::now()};
                const bool silent =
                    std::all_of(output_[0].begin(), output_[0].end(), [](float x) { return x == 0.0f; });
                if (silent && counting_.load())
                    silent_.fetch_add(1);
                blocks_.fetch_add(1);
            }
            start += period;
            auto next = start;
            if (pattern_.lateBlocks)
            {
                // One period in three is late by a half, one or one and a half blocks.
                random = random * 1664525u + 1013904223u;
                if ((random >> 16) % 3 == 0)
                    next += block * static_cast<int>((random >> 20) % 3 + 1) / 2;
            }
            std::this_thread::sleep_until(next);
        }
    }

    vst2::AEffect& effect_;
    Pattern pattern_;
    AudioData input_;
    std::vector<std::vector<float>> output_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> counting_{false};
    std::atomic<int64_t> blocks_{0};
    std::atomic<int64_t> silent_{0};
    std::vector<BlockTimes> times_;
    std::thread thread_;
};

class SavesWhilePlaying : public ::testing::TestWithParam<Pattern>
{
};
} // namespace

TEST_P(SavesWhilePlaying, SilenceNoBlockAndHoldEveryEdit)
{
    // The processor's state after each of the two values, from an instance that never played.
    std::string expected[2];
    {
        Vst2Plugin reference(TS_VST2_LIBRARY);
        for (int v = 0; v < 2; ++v)
        {
            reference.effect().setParameter(&reference.effect(), kEdited, kValues[v]);
            expected[v] = processorState(reference);
            ASSERT_FALSE(expected[v].empty());
        }
        ASSERT_NE(expected[0], expected[1]);
    }

    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    resume(plugin, GetParam().block, GetParam().rate);
    PlayingHost host(effect, GetParam());
    while (host.blocks() < 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.startCounting();

    struct Save
    {
        Clock::time_point edited; // just before the edit
        Clock::time_point asked;  // just before the save
        Clock::time_point returned;
    };
    std::vector<Save> saves;
    saves.reserve(static_cast<std::size_t>(GetParam().saves));
    int missing = 0;
    const int64_t first = host.blocks();
    // The musician's edits come at any moment of a device period.
    const auto period =
        std::chrono::duration<double>(GetParam().blocksPerPeriod * GetParam().block / GetParam().rate);
    uint32_t random = 54321;
    for (int save = 0; save < GetParam().saves; ++save)
    {
        random = random * 1664525u + 1013904223u;
        std::this_thread::sleep_for(period * ((random >> 16) % 1000) / 1000.0);
        const int v = save % 2;
        const auto edited = Clock::now();
        effect.setParameter(&effect, kEdited, kValues[v]);
        const auto asked = Clock::now();
        const std::string state = processorState(plugin);
        saves.push_back({edited, asked, Clock::now()});
        if (state != expected[v])
            ++missing;
    }
    // The block that served the last save has ended with the host's next one.
    for (const int64_t last = host.blocks(); host.blocks() < last + 2;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t blocks = host.blocks() - first;
    EXPECT_EQ(host.silentBlocks(), 0) << "of " << blocks << " blocks";
    EXPECT_EQ(missing, 0) << "chunks without the edit made before them";

    // The first block that begins after the save asks takes the edit and the state is read at its
    // end; a save returns then, but for the time this thread waits for a processor.
    std::vector<Clock::duration> took;
    std::vector<Clock::duration> afterItsBlock;
    for (const Save& save : saves)
    {
        took.push_back(save.returned - save.edited);
        const std::optional<Clock::time_point> end = host.endOfFirstBlockFrom(save.asked);
        ASSERT_TRUE(end.has_value());
        afterItsBlock.push_back(save.returned - *end);
    }
    std::sort(took.begin(), took.end());
    std::sort(afterItsBlock.begin(), afterItsBlock.end());
    const auto us = [](Clock::duration d)
    { return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()); };
    const auto median = [](const std::vector<Clock::duration>& d) { return d[d.size() / 2]; };
    // What the saves took, for the record (the device period and the machine's load decide it).
    RecordProperty("longest_save_us", us(took.back()));
    RecordProperty("median_save_us", us(median(took)));
    RecordProperty("latest_after_its_block_us", us(afterItsBlock.back()));
    RecordProperty("median_after_its_block_us", us(median(afterItsBlock)));
    EXPECT_LE(median(afterItsBlock), kWakeAllowance)
        << "the longest save took " << us(took.back()) << " us, the median " << us(median(took)) << " us";
    EXPECT_LT(afterItsBlock.back(), kLateAllowance);
    plugin.dispatch(vst2::effStopProcess);
    plugin.dispatch(vst2::effMainsChanged, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Patterns, SavesWhilePlaying,
                         ::testing::Values(Pattern{"TwoBlocksPerPeriod", 2, false, 512, 48000.0, 200},
                                           Pattern{"TwoBlocksPerShortPeriod", 2, false, 512, 192000.0, 1000},
                                           Pattern{"LateSingleBlocks", 1, true, 512, 192000.0, 1000},
                                           Pattern{"SmallBlocks", 1, false, 32, 192000.0, 1000}),
                         [](const ::testing::TestParamInfo<Pattern>& info) { return info.param.name; });

// A resumed track that is not processed (muted, frozen, a host that stopped its device): a save
// after an edit hands the edit over itself and returns at once, far within one of the host's blocks.
TEST(Vst2Saves, ASaveWhileResumedAndIdleReturnsWithinABlock)
{
    constexpr int32_t kLongBlock = 4096;
    constexpr double kSlowRate = 44100.0;
    const auto block = std::chrono::duration<double>(kLongBlock / kSlowRate); // 93 ms
    std::string expected[2];
    {
        Vst2Plugin reference(TS_VST2_LIBRARY);
        for (int v = 0; v < 2; ++v)
        {
            reference.effect().setParameter(&reference.effect(), kEdited, kValues[v]);
            expected[v] = processorState(reference);
        }
    }
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    resume(plugin, kLongBlock, kSlowRate);
    {
        const AudioData input = generateSignal("noise", effect.numInputs, kLongBlock, kSlowRate);
        std::vector<std::vector<float>> output(static_cast<std::size_t>(effect.numOutputs),
                                               std::vector<float>(kLongBlock));
        std::vector<float*> inputs;
        std::vector<float*> outputs;
        for (const auto& channel : input.channels)
            inputs.push_back(const_cast<float*>(channel.data()));
        for (auto& channel : output)
            outputs.push_back(channel.data());
        for (int b = 0; b < 4; ++b)
            effect.processReplacing(&effect, inputs.data(), outputs.data(), kLongBlock);
    }
    // The host stops giving blocks; a while later the musician edits and the host saves.
    std::this_thread::sleep_for(4 * block);
    for (int save = 0; save < 6; ++save)
    {
        const int v = save % 2;
        effect.setParameter(&effect, kEdited, kValues[v]);
        const auto start = Clock::now();
        const std::string state = processorState(plugin);
        const auto took = Clock::now() - start;
        EXPECT_EQ(state, expected[v]) << save;
        EXPECT_LT(took, block) << save << ": " << std::chrono::duration<double, std::milli>(took).count()
                               << " ms";
    }
    plugin.dispatch(vst2::effStopProcess);
    plugin.dispatch(vst2::effMainsChanged, 0, 0);
}

} // namespace vst2_saves_test
