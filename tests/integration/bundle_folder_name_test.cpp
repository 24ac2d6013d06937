// The built plug-in in a folder whose name is not ASCII, as users' folders often are: the
// command-line host opens the bundle there, and the plug-in finds its shaper pack there too (its
// render is the one of the bundle in the build folder; without the pack the waveshapers would be
// left out of the patch).

#include "platform/paths.h"
#include "tools/host/testing/host_run.h"
#include "tools/host/wave_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using host_testing::run;

// "Plug-ins Ärger 音" in UTF-8: Latin-1, and a character of no Western code page.
const std::string kFolderName = "Plug-ins \xC3\x84rger \xE9\x9F\xB3";

std::vector<std::vector<float>> render(const std::string& bundle, const std::string& out)
{
    const host_testing::HostRun r =
        run({"render", bundle, "--signal", "noise", "--channels", "64", "--frames", "2400", "--rate", "48000",
             "--block", "256", "--out", out, "--quiet"});
    EXPECT_EQ(r.code, 0) << r.err;
    return host::readWave(out).channels;
}

TEST(BundleFolderName, ThePluginOpensAndFindsItsPackInAFolderNamedBeyondAscii)
{
    namespace fs = std::filesystem;
    const std::string folder = std::string(TS_TEST_OUTPUT_DIR) + "/" + kFolderName;
    const fs::path bundle = platform::fileSystemPath(TS_VST3_BUNDLE);
    fs::remove_all(platform::fileSystemPath(folder));
    fs::create_directories(platform::fileSystemPath(folder));
    fs::copy(bundle, platform::fileSystemPath(folder) / bundle.filename(), fs::copy_options::recursive);
    const std::string copied = folder + "/" + platform::utf8Path(bundle.filename());

    const auto there = render(copied, folder + "/out.wav");
    const auto here = render(TS_VST3_BUNDLE, std::string(TS_TEST_OUTPUT_DIR) + "/bundle_folder_name.wav");
    ASSERT_EQ(there.size(), 64u);
    EXPECT_EQ(there, here);
    fs::remove_all(platform::fileSystemPath(folder));
}
} // namespace
