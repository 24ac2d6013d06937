// The level test plug-in (64 channels, each through a level stage set by its host parameter "Level n")
// driven through the command-line host, against the engine run directly on the same patch document.

#include "engine/master/engine_driver.h"
#include "engine/master/ts_audio_master.h"
#include "tools/host/command_line.h"
#include "tools/host/test_signal.h"
#include "tools/host/wave_file.h"
#include "vst/host/audio_data.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using host::AudioData;

constexpr int kChannels = 64;
constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 6000;

std::string levelPatch()
{
    std::ifstream file(TS_LEVEL_TEST_PATCH);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One host parameter change: normalised `value` for host index `index` at sample `at`.
struct Change
{
    int index;
    double value;
    int64_t at;
};

// What the engine itself makes of `input` in host blocks of `block` samples, with the changes
// queued at their offsets in the blocks that hold them.
std::vector<std::vector<float>> engineOutput(const AudioData& input, int block,
                                             const std::vector<Change>& changes)
{
    EngineDriver driver(levelPatch(), {.sampleRate = static_cast<float>(kRate), .maxBlockSize = block});
    std::vector<std::vector<float>> output(kChannels, std::vector<float>(static_cast<std::size_t>(kFrames)));
    std::vector<const float*> in(kChannels);
    std::vector<float*> out(kChannels);
    for (int64_t start = 0; start < kFrames; start += block)
    {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(block, kFrames - start));
        for (const Change& change : changes)
        {
            if (change.at >= start && change.at < start + frames)
                driver.Master().QueueHostParameter(static_cast<int32_t>(change.at - start), change.index,
                                                   static_cast<float>(change.value));
        }
        for (int c = 0; c < kChannels; ++c)
        {
            in[c] = input.channels[c].data() + start;
            out[c] = output[c].data() + start;
        }
        driver.ProcessBlock(frames, in, out);
    }
    return output;
}

// The plug-in's output through `ts_host render` of the generated noise.
AudioData pluginOutput(int block, const std::vector<Change>& changes)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    // Tests run as separate processes in parallel: each render gets a file of its own.
    const std::string out = std::string(TS_TEST_OUTPUT_DIR) + "/levels_" + std::to_string(block) + "_" +
                            std::to_string(changes.size()) + "_" + std::to_string(::getpid()) + ".wav";
    std::vector<std::string> args = {"render",     TS_LEVEL_TEST_BUNDLE,
                                     "--signal",   "noise",
                                     "--channels", std::to_string(kChannels),
                                     "--frames",   std::to_string(kFrames),
                                     "--rate",     "48000",
                                     "--block",    std::to_string(block),
                                     "--out",      out,
                                     "--quiet"};
    // Each change is sent as a host sends a jump: the old value, the documents' default level, on the
    // sample before and the new one on its sample. (A single point would be the end of a line from
    // the block's start.)
    for (const Change& change : changes)
    {
        if (change.at > 0)
        {
            args.push_back("--set");
            args.push_back(std::to_string(change.index) + "=1@" + std::to_string(change.at - 1));
        }
        args.push_back("--set");
        args.push_back(std::to_string(change.index) + "=" + std::to_string(change.value) + "@" +
                       std::to_string(change.at));
    }
    std::ostringstream stdOut, stdErr;
    EXPECT_EQ(host::runHost(args, stdOut, stdErr), 0) << stdErr.str();
    return host::readWave(out);
}

class LevelPlugin : public testing::TestWithParam<int>
{
};

TEST_P(LevelPlugin, RendersWhatTheEngineMakesOfThePatchWhateverTheHostBlockSize)
{
    const int block = GetParam();
    const AudioData input = host::generateSignal("noise", kChannels, kFrames, kRate);
    const AudioData output = pluginOutput(block, {});
    ASSERT_EQ(output.channels.size(), static_cast<std::size_t>(kChannels));
    ASSERT_EQ(output.frames(), kFrames);
    EXPECT_EQ(output.channels, engineOutput(input, block, {}));
    // At the documents' default levels every channel passes unchanged.
    EXPECT_EQ(output.channels, input.channels);
}

TEST_P(LevelPlugin, ParameterChangesInsideBlocksLandOnTheirSamples)
{
    const int block = GetParam();
    const std::vector<Change> changes = {{0, 0.5, 1000}, {5, 0.25, 2501}, {63, 0.0, 37 * 40 + 3}};
    const AudioData input = host::generateSignal("noise", kChannels, kFrames, kRate);
    EXPECT_EQ(pluginOutput(block, changes).channels, engineOutput(input, block, changes));
}

TEST_P(LevelPlugin, AHostLevelChangeRampsItsOwnChannelToHalfLevel)
{
    // "Level 10" (host index 9) to 0.5 normalised: 5 V, half level, reached 48000 / 32 samples on.
    const int block = GetParam();
    constexpr int kChannel = 9;
    constexpr int64_t kAt = 1000;
    constexpr int64_t kArrival = kAt + 1500 - 1;
    const std::vector<Change> changes = {{kChannel, 0.5, kAt}};
    const AudioData input = host::generateSignal("noise", kChannels, kFrames, kRate);
    const AudioData output = pluginOutput(block, changes);
    ASSERT_EQ(output.channels.size(), static_cast<std::size_t>(kChannels));
    EXPECT_EQ(output.channels, engineOutput(input, block, changes));

    for (int c = 0; c < kChannels; ++c)
    {
        if (c != kChannel)
        {
            EXPECT_EQ(output.channels[c], input.channels[c]) << "channel " << c;
        }
    }
    const std::vector<float>& in = input.channels[kChannel];
    const std::vector<float>& out = output.channels[kChannel];
    for (int64_t t = 0; t < kAt; ++t)
        ASSERT_EQ(out[t], in[t]) << t;
    for (int64_t t = kAt; t < kArrival; ++t)
    {
        // On the way the level lies between unity and half, falling.
        const float level = in[t] != 0.0f ? out[t] / in[t] : 0.75f;
        ASSERT_GT(level, 0.5f) << t;
        ASSERT_LT(level, 1.0f) << t;
    }
    for (int64_t t = kArrival; t < kFrames; ++t)
        ASSERT_EQ(out[t], 0.5f * in[t]) << t;
}

INSTANTIATE_TEST_SUITE_P(HostBlockSizes, LevelPlugin, testing::Values(1, 37, 512, 4096));

// Renders the noise with extra options; the exit code of ts_host.
int renderWith(const std::string& out, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {"render",     TS_LEVEL_TEST_BUNDLE,
                                     "--signal",   "noise",
                                     "--channels", "64",
                                     "--frames",   "6000",
                                     "--rate",     "48000",
                                     "--block",    "512",
                                     "--out",      out,
                                     "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream stdOut, stdErr;
    return host::runHost(args, stdOut, stdErr);
}

TEST(LevelPluginPresets, APresetSavedByTheHostRestoresEveryLevelAndTheSound)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    const std::string base = std::string(TS_TEST_OUTPUT_DIR) + "/preset_" + std::to_string(::getpid());
    ASSERT_EQ(renderWith(base + "_a.wav",
                         {"--set", "2=0.25@0", "--set", "9=0.5@0", "--save-preset", base + "_a.vstpreset"}),
              0);
    // A fresh instance with the preset, saved again: the same values.
    ASSERT_EQ(renderWith(base + "_b.wav",
                         {"--load-preset", base + "_a.vstpreset", "--save-preset", base + "_b.vstpreset"}),
              0);
    std::ifstream a(base + "_a.vstpreset", std::ios::binary), b(base + "_b.vstpreset", std::ios::binary);
    const std::string savedA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string savedB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(savedA.substr(0, 4), "VST3");
    EXPECT_EQ(savedB, savedA);

    // The restored levels hold from the first sample: the sound is the preset's.
    const AudioData input = host::generateSignal("noise", kChannels, kFrames, kRate);
    const AudioData output = host::readWave(base + "_b.wav");
    ASSERT_EQ(output.channels.size(), static_cast<std::size_t>(kChannels));
    for (int c = 0; c < kChannels; ++c)
    {
        const float gain = c == 2 ? 0.25f : c == 9 ? 0.5f : 1.0f;
        for (int64_t t = 0; t < kFrames; ++t)
            ASSERT_EQ(output.channels[c][t], gain * input.channels[c][t])
                << "channel " << c << ", sample " << t;
    }

    EXPECT_EQ(renderWith(base + "_c.wav", {"--load-preset", base + "_a.wav"}), 1)
        << "no preset in a WAVE file";
}

// A host that changes the sample rate deactivates the plug-in, sets it up anew and activates it: the
// engine is built again for the new rate, and the levels the host set must reach it exactly as they
// were, not rounded as a preset's text would round them, and hold from its first sample.
TEST(LevelPluginRateChange, LevelsOutliveASampleRateChangeExactly)
{
    static host::Vst3Module module(TS_LEVEL_TEST_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(module.factory(), *context.get());
    const std::vector<std::pair<int, double>> levels = {{0, 1.0 / 3.0}, {9, 0.07}, {63, 2.0 / 3.0}};
    host::RenderSettings settings;
    for (const auto& [index, value] : levels)
    {
        vst3::ParameterInfo info{};
        ASSERT_EQ(instance.controller()->getParameterInfo(index, info), vst3::kResultOk);
        settings.changes.push_back({0, info.id, value});
    }
    constexpr float kInput = 0.5f;
    auto steady = [&](double rate, int64_t frames)
    {
        AudioData input;
        input.sampleRate = rate;
        input.channels.assign(kChannels, std::vector<float>(static_cast<std::size_t>(frames), kInput));
        return host::render(instance, *context.get(), input, settings);
    };
    const AudioData before = steady(kRate, kFrames);
    settings.changes.clear();
    const AudioData after = steady(44100.0, 2048);
    ASSERT_EQ(after.channels.size(), static_cast<std::size_t>(kChannels));
    for (const auto& [index, value] : levels)
    {
        const float settled = before.channels[index].back();
        EXPECT_NE(settled, kInput) << "channel " << index << " took its level";
        for (std::size_t t = 0; t < after.channels[index].size(); ++t)
            ASSERT_EQ(after.channels[index][t], settled) << "channel " << index << ", sample " << t;
    }
}
} // namespace
