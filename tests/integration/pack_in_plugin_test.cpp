// A patch with the pack's "KV_Waveshaper", in a plug-in bundle with the pack beside its .so,
// rendered through the command-line host, against the same module run by the SDK test host.

#include "packs/shapers/factory/pack_factory.h"
#include "sdk/testing/sdk_test_host.h"
#include "tests/integration/testing/library_loaded.h"
#include "tools/host/command_line.h"
#include "tools/host/test_signal.h"
#include "tools/host/wave_file.h"
#include "vst/host/audio_data.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int64_t kFrames = 3000;
constexpr double kRate = 48000.0;
constexpr int32_t kTestHostBlock = 64;
// What the test patch gives its waveshaper (see testdata/shaper_plugin/dsp.ts.xml).
constexpr char16_t kShape[] = u"(-5,-5)(-2,-4)(0,0)(1,3.5)(5,4)";
constexpr int32_t kSpline = 1;

std::vector<float> testHostOutput(const std::vector<float>& input)
{
    enum : int32_t
    {
        kShapePin,
        kIn1,
        kIn2,
        kInterpolation,
        kOut1,
        kOut2
    };
    void* factory = nullptr;
    MP_GetFactory(&factory);
    SdkTestHost host(static_cast<vexa::IMpUnknown*>(factory), u"KV_Waveshaper",
                     {{kShapePin, vexa::MP_IN, vexa::MP_DT_TEXT},
                      {kIn1, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {kIn2, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {kInterpolation, vexa::MP_IN, vexa::MP_DT_ENUM},
                      {kOut1, vexa::MP_OUT, vexa::MP_DT_AUDIO},
                      {kOut2, vexa::MP_OUT, vexa::MP_DT_AUDIO}},
                     kTestHostBlock, static_cast<float>(kRate));
    EXPECT_EQ(host.createResult(), 0);
    host.sendText(kShapePin, kShape);
    host.sendInt(kInterpolation, kSpline);
    host.sendStreaming(kIn1, true);
    std::vector<float> output;
    for (std::size_t start = 0; start < input.size(); start += kTestHostBlock)
    {
        const auto frames = static_cast<int32_t>(std::min<std::size_t>(kTestHostBlock, input.size() - start));
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), frames, host.input(kIn1));
        host.runBlock(frames);
        output.insert(output.end(), host.output(kOut1), host.output(kOut1) + frames);
    }
    return output;
}

host::AudioData pluginOutput(int block)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    const std::string out =
        std::string(TS_TEST_OUTPUT_DIR) + "/shaper_pack_" + std::to_string(block) + ".wav";
    std::ostringstream stdOut, stdErr;
    EXPECT_EQ(host::runHost({"render", TS_SHAPER_TEST_BUNDLE, "--signal", "noise", "--channels", "1",
                             "--frames", std::to_string(kFrames), "--rate", "48000", "--block",
                             std::to_string(block), "--out", out, "--quiet"},
                            stdOut, stdErr),
              0)
        << stdErr.str();
    return host::readWave(out);
}

class ShaperPackInPlugin : public testing::TestWithParam<int>
{
};

TEST_P(ShaperPackInPlugin, RendersWhatTheTestHostMakesOfTheSameInput)
{
    const host::AudioData input = host::generateSignal("noise", 1, kFrames, kRate);
    const std::vector<float> expected = testHostOutput(input.channels[0]);
    const host::AudioData output = pluginOutput(GetParam());
    ASSERT_EQ(output.channels.size(), 1u);
    ASSERT_EQ(output.frames(), kFrames);
    // The waveshaper keeps no state between samples, so block boundaries cannot matter.
    EXPECT_EQ(output.channels[0], expected);
    // And the shape did bend the signal: the noise spans the whole +-5 V of the shape.
    EXPECT_NE(output.channels[0], input.channels[0]);
}

INSTANTIATE_TEST_SUITE_P(HostBlockSizes, ShaperPackInPlugin, testing::Values(1, 37, 512));

// A host that closes the plug-in after running it unloads both the plug-in and
// the pack the plug-in loaded; nothing of theirs is left to run at process exit.
TEST(ShaperPackInPlugin, ClosingThePluginUnloadsItAndItsPack)
{
    const std::string plugin = host::Vst3Module::libraryInBundle(TS_SHAPER_TEST_BUNDLE);
    const std::string pack =
        std::filesystem::path(plugin).replace_filename("KV_DideduvIdozuvi_x64.tsm").string();
    pluginOutput(64);
    EXPECT_FALSE(integration_testing::isLibraryLoaded(plugin));
    EXPECT_FALSE(integration_testing::isLibraryLoaded(pack));
}
} // namespace
