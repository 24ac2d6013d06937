// Renders of "Halvane 64X" pinned bit for bit: the built VST3 bundle (with its shaper pack) renders a
// fixed signal under a table of settings, and a hash of every output sample must match the hash
// recorded for that setting. A change to the generated patch or to the engine that alters a single
// sample of any channel fails here. The settings cover what the patch's structure decides: the
// defaults, banks blending different curves, the "Custom" curve, curves switched while playing,
// the interpolation modes, synchronised curve amounts and changes landing on their own samples (a
// continuous parameter's single point in a block reached along the line from the block's start, as
// a host's queue describes it; a list's on its sample).
// The command-line host renders the same samples from a WAVE file into one. The hashes were
// recorded by the Linux build; the Windows build, run under Wine, must match them bit for bit.

#include "tests/integration/testing/halvane_curves.h"
#include "tools/halvane/halvane_design.h"
#include "tools/host/testing/host_run.h"
#include "tools/host/wave_file.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace halvane_render_hash_test
{

namespace
{
using namespace halvane;
using integration_testing::curveEntry;

constexpr double kRate = 48000.0;
// Long enough for a synchronised change at 1.5 s to land at the start of LFO 1's third cycle.
constexpr int64_t kFrames = 120000;

// A different saw on every channel, computed without the maths library so that the input itself
// cannot drift between machines.
host::AudioData inputSignal()
{
    host::AudioData input;
    input.sampleRate = kRate;
    input.channels.assign(kChannels, std::vector<float>(static_cast<size_t>(kFrames)));
    for (int c = 0; c < kChannels; ++c)
    {
        const int64_t period = 97 + 13 * c;
        for (int64_t i = 0; i < kFrames; ++i)
            input.channels[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                static_cast<float>(i % period) / static_cast<float>(period) - 0.5f;
    }
    return input;
}

// FNV-1a over the bits of every sample, channel after channel.
uint64_t hashSamples(const host::AudioData& output)
{
    uint64_t hash = 14695981039346656037ull;
    for (const std::vector<float>& channel : output.channels)
    {
        for (float sample : channel)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

host::ParameterChange shape(int64_t at, int bank, const char* curve)
{
    return {at, static_cast<vst3::ParamID>(bankShapeParameter(bank)), curveEntry(curve)};
}

host::ParameterChange set(int64_t at, int tag, double normalised)
{
    return {at, static_cast<vst3::ParamID>(tag), normalised};
}

struct RenderCase
{
    const char* name;
    std::vector<host::ParameterChange> changes;
    uint64_t hash; // of the render's samples (hashSamples)
};

// Every bank on its own curve, blending it half and half with the plain modulation.
std::vector<host::ParameterChange> blending(const char* const (&curves)[kBanks], double interpolation)
{
    std::vector<host::ParameterChange> changes = {set(0, kInterpolationParameter, interpolation)};
    for (int bank = 0; bank < kBanks; ++bank)
    {
        changes.push_back(shape(0, bank, curves[bank]));
        changes.push_back(set(0, curveAmountParameter(bank), 0.5));
    }
    return changes;
}

const std::vector<RenderCase>& renderCases()
{
    static const std::vector<RenderCase> cases = {
        {"defaults", {}, 0xb95130c61b0c0030},
        {"banks blending soft, deep, gate and bounce", blending({"Soft", "Deep", "Gate", "Bounce"}, 0.0),
         0xa598bdfb1a67cb22},
        {"banks blending steep, pulse, custom and linear, by spline",
         blending({"Steep", "Pulse", "Custom", "Linear"}, 0.5), 0xbe2ab4326fa6f501},
        {"custom curve on every bank",
         {shape(0, 0, "Custom"), shape(0, 1, "Custom"), shape(0, 2, "Custom"), shape(0, 3, "Custom")},
         0x2485550293aecdcf},
        {"custom curve by lagrange",
         {shape(0, 1, "Custom"), shape(0, 3, "Soft"), set(0, kInterpolationParameter, 1.0)},
         0xbe58be1a8b5a58e6},
        {"levels, rates and depths set from the start",
         {set(0, levelParameter(0), 0.25), set(0, levelParameter(63), 0.0), set(0, rateParameter(2), 0.9),
          set(0, depthParameter(5), 1.0), set(0, depthParameter(0), 0.8)},
         0x3247190a4e5c5aff},
        {"curves switched while playing",
         {shape(1000, 0, "Gate"), shape(20011, 0, "Pulse"), shape(20011, 1, "Bounce"),
          shape(37777, 2, "Custom"), shape(50000, 3, "Steep"), shape(61234, 0, "Linear"),
          set(70001, curveAmountParameter(1), 0.3), shape(80000, 1, "Deep")},
         0xdd89324160758410},
        {"interpolation switched while playing",
         {shape(0, 0, "Soft"), shape(0, 2, "Deep"), set(24000, kInterpolationParameter, 0.5),
          set(72013, kInterpolationParameter, 1.0)},
         0xc70a1b29fe70aec1},
        {"synchronised curve amounts",
         {shape(0, 0, "Bounce"), shape(0, 2, "Gate"), set(0, kCurveAmountSyncParameter, 1.0),
          set(72000, curveAmountParameter(0), 0.0), set(80000, curveAmountParameter(2), 0.4)},
         0x6e42b37b43353d80},
        {"changes on their own samples",
         {set(5003, levelParameter(0), 0.3), set(5003, levelParameter(17), 0.0),
          set(30001, levelParameter(0), 1.0), set(12345, depthParameter(3), 0.9),
          set(44100, rateParameter(6), 0.1), shape(0, 1, "Soft"), set(60607, curveAmountParameter(1), 0.2),
          set(90000, kCurveAmountSyncParameter, 1.0)},
         0x03f64d57147f7b53},
    };
    return cases;
}

// The bundle, loaded once for every render.
host::Vst3Module& bundle()
{
    static host::Vst3Module module(TS_VST3_BUNDLE);
    return module;
}

class HalvaneRenderHash : public testing::TestWithParam<size_t>
{
};

std::string caseName(const testing::TestParamInfo<size_t>& info)
{
    std::string name;
    bool capital = true;
    for (const char* p = renderCases()[info.param].name; *p; ++p)
    {
        const bool letter = std::isalnum(static_cast<unsigned char>(*p)) != 0;
        if (letter)
            name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        capital = !letter;
    }
    return name;
}

TEST_P(HalvaneRenderHash, RendersTheRecordedSamples)
{
    const RenderCase& c = renderCases()[GetParam()];
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    host::PluginInstance instance(bundle().factory(), *context.get());
    host::RenderSettings settings;
    // Host blocks of changing sizes, so that slices fall differently from block to block.
    settings.blockSizes = {512, 173, 1024, 64};
    settings.changes = c.changes;
    const host::AudioData output = host::render(instance, *context.get(), inputSignal(), settings);
    ASSERT_EQ(output.channels.size(), static_cast<size_t>(kChannels));
    EXPECT_EQ(hashSamples(output), c.hash) << c.name << ": 0x" << std::hex << hashSamples(output);
}

INSTANTIATE_TEST_SUITE_P(Settings, HalvaneRenderHash, testing::Range<size_t>(0, renderCases().size()),
                         caseName);

// The shortest text that reads back as the same double.
std::string exactText(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// `ts_host render` of a case, from a WAVE file of the input into another, in the same host blocks.
TEST(HalvaneCommandLineRender, WritesTheRecordedSamples)
{
    const std::filesystem::path folder = std::filesystem::path(TS_TEST_OUTPUT_DIR) / "command_line_render";
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "input.wav").string();
    host::writeWave(in, inputSignal());
    for (const char* name : {"defaults", "curves switched while playing", "changes on their own samples"})
    {
        const RenderCase* c = nullptr;
        for (const RenderCase& candidate : renderCases())
            if (std::strcmp(candidate.name, name) == 0)
                c = &candidate;
        ASSERT_NE(c, nullptr) << name;
        const std::string out = (folder / "output.wav").string();
        std::vector<std::string> args = {
            "render",  TS_VST3_BUNDLE,    "--in",          in,       "--out", out,
            "--block", "512,173,1024,64", "--no-run-loop", "--quiet"};
        for (const host::ParameterChange& change : c->changes)
        {
            args.push_back("--set");
            args.push_back(std::to_string(change.id) + "=" + exactText(change.value) + "@" +
                           std::to_string(change.sample));
        }
        const host_testing::HostRun r = host_testing::run(args);
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
        const host::AudioData output = host::readWave(out);
        ASSERT_EQ(output.channels.size(), static_cast<size_t>(kChannels)) << name;
        EXPECT_EQ(hashSamples(output), c->hash) << name << ": 0x" << std::hex << hashSamples(output);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

} // namespace halvane_render_hash_test
