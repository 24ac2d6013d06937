/*
 * Tests how ResourceLocator turns a skin, a resource name and a kind into candidate paths, and
 * which one it answers with. A Probe injects a fake existence check that records each path tried,
 * so tests compare the full order of attempts. The last test uses the real FileExists against a
 * temporary folder. Locate returns 0 and sets the path on a hit, and -1 on a miss. Skins become
 * file name prefixes joined by a double underscore.
 */
#include "plugin/resource_locator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{

// A locator over a fake file system that records every path it tries.
struct Probe
{
    // The paths the fake file system holds; any other path is reported missing.
    std::set<std::string> files;
    // Every path handed to the check, in order, repeats included.
    std::vector<std::string> tried;

    // The second argument is the folder answered for the native presets name. The lambda captures
    // this, so the returned locator must not outlive the Probe.
    ResourceLocator locator(const std::string& folder = "/plug/")
    {
        return ResourceLocator(folder, "/home/u/.vst3/presets/V/P/", [this](const std::string& path) {
            tried.push_back(path);
            return files.count(path) > 0;
        });
    }
};

TEST(ResourceLocator, RelativeImageNamesTryTheSkinThenDefaultWithEachExtension)
{
    Probe probe;
    std::string path;
    // No candidate exists, so all eight are tried: the given skin's, then default's, each bare and
    // then with .png, .bmp and .jpg.
    EXPECT_EQ(probe.locator().Locate("dark", "knob", "Image", path), -1);
    EXPECT_EQ(path, "");
    const std::vector<std::string> expected = {
        "/plug/dark__knob",    "/plug/dark__knob.png",    "/plug/dark__knob.bmp",    "/plug/dark__knob.jpg",
        "/plug/default__knob", "/plug/default__knob.png", "/plug/default__knob.bmp", "/plug/default__knob.jpg",
    };
    EXPECT_EQ(probe.tried, expected);
}

TEST(ResourceLocator, TheDefaultSkinIsFoundWhenTheGivenSkinHasNoFile)
{
    Probe probe;
    probe.files = {"/plug/default__knob.bmp"};
    std::string path;
    // The name asks for .png, yet default's .bmp is accepted once every candidate of the dark skin
    // has missed.
    EXPECT_EQ(probe.locator().Locate("dark", "knob.png", "Image", path), 0);
    EXPECT_EQ(path, "/plug/default__knob.bmp");
}

TEST(ResourceLocator, SkinIsReplacedInTheFileNameNeverInTheFolder)
{
    Probe probe;
    std::string path;
    // ImageMeta gives two tries per skin, with the bare names at 0 and 2. "$SKIN" in the folder is
    // left as written.
    probe.locator("/x/$SKIN/").Locate("dark", "knob", "ImageMeta", path);
    ASSERT_EQ(probe.tried.size(), 4u);
    EXPECT_EQ(probe.tried[0], "/x/$SKIN/dark__knob");
    EXPECT_EQ(probe.tried[2], "/x/$SKIN/default__knob");
}

TEST(ResourceLocator, RelativeNamesOfKindsWithoutSkinsTryTheBaseThenTheKindsExtensions)
{
    Probe probe;
    std::string path;
    probe.locator().Locate("dark", "loop.wav", "Audio", path);
    // For Audio, the base name without its extension is tried, then with .wav.
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/loop", "/plug/loop.wav"}));

    probe.tried.clear();
    probe.locator().Locate("dark", "loop.aif", "Audio", path);
    // .aif is not in Audio's list, so it is never tried, not even as the name's own extension.
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/loop", "/plug/loop.wav"}))
        << "a relative name's own extension is tried only when it is in the kind's list";

    probe.tried.clear();
    probe.locator().Locate("dark", "song", "Instrument", path);
    // Instrument tries .sf2, then .sfz.
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/song", "/plug/song.sf2", "/plug/song.sfz"}));

    probe.tried.clear();
    probe.locator().Locate("dark", "song", "Unknown", path);
    // An unknown kind tries only the bare name.
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/song"}));
}

TEST(ResourceLocator, FullWindowsPathsTryFlattenedSkinAndOwnCandidates)
{
    Probe probe;
    std::string path;
    // A full path gives three groups, each tried as given and then with the three image
    // extensions. The first group flattens the path into the folder: "C:" becomes "C_" and each
    // backslash "__", giving "C___art". The second takes the skin and file name from the path's
    // last two parts. The third is the path itself. Each bare candidate keeps .png, so the first
    // two entries of every group repeat.
    EXPECT_EQ(probe.locator().Locate("dark", "C:\\art\\skins\\dark\\knob.png", "Image", path), -1);
    const std::vector<std::string> expected = {
        "/plug/C___art__skins__dark__knob.png",
        "/plug/C___art__skins__dark__knob.png",
        "/plug/C___art__skins__dark__knob.bmp",
        "/plug/C___art__skins__dark__knob.jpg",
        "/plug/dark__knob.png",
        "/plug/dark__knob.png",
        "/plug/dark__knob.bmp",
        "/plug/dark__knob.jpg",
        "C:\\art\\skins\\dark\\knob.png",
        "C:\\art\\skins\\dark\\knob.png",
        "C:\\art\\skins\\dark\\knob.bmp",
        "C:\\art\\skins\\dark\\knob.jpg",
    };
    EXPECT_EQ(probe.tried, expected);
}

TEST(ResourceLocator, FullLinuxPathsAreFullPathsToo)
{
    Probe probe;
    probe.files = {"/plug/dark__knob.jpg"};
    std::string path;
    // Skin "any" plays no part here: "dark" comes from the path's parent folder, and the .jpg is
    // found there.
    EXPECT_EQ(probe.locator().Locate("any", "/home/a/skins/dark/knob.png", "Image", path), 0);
    EXPECT_EQ(path, "/plug/dark__knob.jpg");
    // Flattening a Linux path turns each "/" into "__", the leading one included.
    EXPECT_EQ(probe.tried.front(), "/plug/__home__a__skins__dark__knob.png");

    probe.tried.clear();
    probe.files = {"/data/loop.wav"};
    // The empty skin gives no skin candidates that match here, and the path without an extension
    // is found by adding Audio's .wav.
    EXPECT_EQ(probe.locator().Locate("", "/data/loop", "Audio", path), 0) << "no extension: the kind's are tried";
    EXPECT_EQ(path, "/data/loop.wav");
}

TEST(ResourceLocator, TheNativePresetsFolderNameAnswersTheUserPresetFolder)
{
    Probe probe;
    std::string path;
    // Answered at once with the preset folder, without calling the check.
    EXPECT_EQ(probe.locator().Locate("dark", "__nativePresetsFolder", "Image", path), 0);
    EXPECT_EQ(path, "/home/u/.vst3/presets/V/P/");
    EXPECT_TRUE(probe.tried.empty());
}

TEST(ResourceLocator, OnlyReadableRegularFilesExist)
{
    // The process id in the folder name keeps concurrent test runs from sharing it.
    const auto dir = std::filesystem::temp_directory_path() / ("ts_locator_" + std::to_string(::getpid()));
    // "knob.png" is made a folder so FileExists can be shown to refuse a folder.
    std::filesystem::create_directories(dir / "knob.png");
    std::ofstream((dir / "default__knob.png").string()) << "x";
    EXPECT_TRUE(ResourceLocator::FileExists((dir / "default__knob.png").string()));
    EXPECT_FALSE(ResourceLocator::FileExists((dir / "knob.png").string())) << "a folder is not a file";
    EXPECT_FALSE(ResourceLocator::FileExists(""));

    // Built without a check, so the locator looks at the real disk, and an empty preset folder is
    // given.
    ResourceLocator locator(dir.string() + "/", "");
    std::string path;
    // The dark skin's candidates and default's bare name are missing, so default__knob.png is the
    // hit.
    EXPECT_EQ(locator.Locate("dark", "knob", "Image", path), 0);
    EXPECT_EQ(path, (dir / "default__knob.png").string());
    std::filesystem::remove_all(dir);
}

} // namespace
