/*
 * Tests of ResourceLocator's search order over a fake file system whose probe records each path it
 * tries, plus a few tests against a real temporary folder. They check the skin-then-default order
 * for relative names, that "$SKIN" is replaced only in the file name, the candidates built from
 * full Windows and Linux paths, the special presets name, that folders are rejected, and how
 * Locate and OpenFile report their results.
 */
#include "plugin/factory/resource_locator.h"

#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
    std::set<std::string> files;
    std::vector<std::string> tried;

    // The probe lambda captures this, so the Probe must outlive every locator it returns.
    ResourceLocator locator(const std::string& folder = "/plug/")
    {
        return ResourceLocator(folder, "/home/u/.vst3/presets/V/P/",
                               [this](const std::string& path)
                               {
                                   // Each probe is recorded, including duplicates, so the tests
                                   // can compare the exact order of attempts.
                                   tried.push_back(path);
                                   return files.count(path) > 0;
                               });
    }
};

TEST(ResourceLocator, RelativeImageNamesTryTheSkinThenDefaultWithEachExtension)
{
    Probe probe;
    std::string path;
    // A miss runs through both skins, each tried bare and then with .png, .bmp and .jpg, and
    // leaves path empty.
    EXPECT_EQ(probe.locator().FindPath("dark", "knob", "Image", path), -1);
    EXPECT_EQ(path, "");
    const std::vector<std::string> expected = {
        "/plug/dark__knob",        "/plug/dark__knob.png",    "/plug/dark__knob.bmp",
        "/plug/dark__knob.jpg",    "/plug/default__knob",     "/plug/default__knob.png",
        "/plug/default__knob.bmp", "/plug/default__knob.jpg",
    };
    EXPECT_EQ(probe.tried, expected);
}

TEST(ResourceLocator, TheDefaultSkinIsFoundWhenTheGivenSkinHasNoFile)
{
    Probe probe;
    probe.files = {"/plug/default__knob.bmp"};
    std::string path;
    // The name's own .png is dropped; default__knob.bmp is found after every dark__ attempt and
    // after the bare and .png default attempts.
    EXPECT_EQ(probe.locator().FindPath("dark", "knob.png", "Image", path), 0);
    EXPECT_EQ(path, "/plug/default__knob.bmp");
}

TEST(ResourceLocator, SkinIsReplacedInTheFileNameNeverInTheFolder)
{
    Probe probe;
    std::string path;
    // A folder containing a literal "$SKIN" shows that the replacement never reaches the folder
    // part.
    probe.locator("/x/$SKIN/").FindPath("dark", "knob", "ImageMeta", path);
    // Two skins, each tried bare and then with ImageMeta's single .txt, make four attempts.
    ASSERT_EQ(probe.tried.size(), 4u);
    EXPECT_EQ(probe.tried[0], "/x/$SKIN/dark__knob");
    EXPECT_EQ(probe.tried[2], "/x/$SKIN/default__knob");
}

TEST(ResourceLocator, RelativeNamesOfKindsWithoutSkinsTryTheBaseThenTheKindsExtensions)
{
    Probe probe;
    std::string path;
    probe.locator().FindPath("dark", "loop.wav", "Audio", path);
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/loop", "/plug/loop.wav"}));

    probe.tried.clear();
    // The name's .aif is stripped, and Audio lists only .wav.
    probe.locator().FindPath("dark", "loop.aif", "Audio", path);
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/loop", "/plug/loop.wav"}))
        << "a relative name's own extension is tried only when it is in the kind's list";

    probe.tried.clear();
    probe.locator().FindPath("dark", "song", "Instrument", path);
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/song", "/plug/song.sf2", "/plug/song.sfz"}));

    probe.tried.clear();
    // An unknown kind gets only the bare attempt.
    probe.locator().FindPath("dark", "song", "Unknown", path);
    EXPECT_EQ(probe.tried, (std::vector<std::string>{"/plug/song"}));
}

TEST(ResourceLocator, FullWindowsPathsTryFlattenedSkinAndOwnCandidates)
{
    Probe probe;
    std::string path;
    // Each candidate is probed once as it stands, because the name has .png, and then with each
    // Image extension, .png included; this gives the flattened path, the part after "skins", and
    // the raw path.
    EXPECT_EQ(probe.locator().FindPath("dark", "C:\\art\\skins\\dark\\knob.png", "Image", path), -1);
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
    // The skin "any" plays no part here: for full paths the skin comes from the folder after
    // "skins", so "dark__knob.jpg" is found on the second candidate.
    EXPECT_EQ(probe.locator().FindPath("any", "/home/a/skins/dark/knob.png", "Image", path), 0);
    EXPECT_EQ(path, "/plug/dark__knob.jpg");
    EXPECT_EQ(probe.tried.front(), "/plug/__home__a__skins__dark__knob.png");

    probe.tried.clear();
    probe.files = {"/data/loop.wav"};
    // The flattened "/plug/__data__loop" misses, and then the path as given matches with .wav
    // added.
    EXPECT_EQ(probe.locator().FindPath("", "/data/loop", "Audio", path), 0)
        << "no extension: the kind's are tried";
    EXPECT_EQ(path, "/data/loop.wav");
}

TEST(ResourceLocator, TheNativePresetsFolderNameAnswersTheUserPresetFolder)
{
    Probe probe;
    std::string path;
    EXPECT_EQ(probe.locator().FindPath("dark", "__nativePresetsFolder", "Image", path), 0);
    EXPECT_EQ(path, "/home/u/.vst3/presets/V/P/");
    EXPECT_TRUE(probe.tried.empty());
}

// A real folder holding files, removed at the end of the test.
struct TempFolder
{
    // The process id keeps parallel test processes from sharing a folder.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ts_locator_" + std::to_string(::getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string folder() const { return path.string() + "/"; }
};

TEST(ResourceLocator, FindsRealFilesButNotFolders)
{
    TempFolder temp;
    // A folder named like an image file, which the probe must reject.
    std::filesystem::create_directories(temp.path / "knob.png");
    std::ofstream((temp.path / "default__knob.png").string()) << "x";
    ResourceLocator locator(temp.folder(), "");
    std::string path;
    // The bare and extended dark__knob attempts and default__knob all miss; default__knob.png
    // exists as a real file.
    EXPECT_EQ(locator.FindPath("dark", "knob", "Image", path), 0);
    EXPECT_EQ(path, temp.folder() + "default__knob.png");
    // As a full path with an extension, the folder itself is probed and rejected, and .wav
    // variants do not exist.
    EXPECT_EQ(locator.FindPath("", temp.folder() + "knob.png", "Audio", path), -1) << "a folder is no file";
}

TEST(ResourceLocator, LocateHandsThePathToATextHolder)
{
    Probe probe;
    probe.files = {"/plug/loop.wav"};
    const ResourceLocator locator = probe.locator();
    vexa_sdk::MpString text;
    // The bare "/plug/loop" misses, and .wav then matches.
    EXPECT_EQ(locator.Locate("dark", "loop", "Audio", &text), 0);
    EXPECT_EQ(text.str(), "/plug/loop.wav");
    EXPECT_EQ(locator.LocateCopy("dark", "missing", "Audio", &text), -1);
    EXPECT_EQ(text.str(), "") << "a failed search empties the text";
}

TEST(ResourceLocator, LocateRefusesAnOutObjectThatHoldsNoTextWithoutSearching)
{
    struct NotText : vexa::IMpUnknown
    {
        int32_t queryInterface(const vexa::MpGuid&, void** out) override
        {
            *out = nullptr;
            return vexa::MP_NOSUPPORT;
        }
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
    } notText;
    Probe probe;
    EXPECT_EQ(probe.locator().Locate("dark", "knob", "Image", &notText), -2);
    // A null out-object is refused the same way as one that holds no text.
    EXPECT_EQ(probe.locator().Locate("dark", "knob", "Image", nullptr), -2);
    EXPECT_TRUE(probe.tried.empty());
}

TEST(ResourceLocator, OpenFileGivesAReadOnlyFileOrNull)
{
    TempFolder temp;
    const std::string file = temp.folder() + "data.bin";
    // Three bytes, which fileSize must report.
    std::ofstream(file, std::ios::binary) << "abc";
    vexa::IProtectedFile2* opened = nullptr;
    ASSERT_EQ(ResourceLocator::OpenFile(file.c_str(), &opened), 0);
    ASSERT_NE(opened, nullptr);
    int64_t size = 0;
    EXPECT_EQ(opened->fileSize(&size), 0);
    EXPECT_EQ(size, 3);
    opened->release();

    // A non-null start value shows that OpenFile writes null on failure.
    opened = reinterpret_cast<vexa::IProtectedFile2*>(1);
    EXPECT_EQ(ResourceLocator::OpenFile((temp.folder() + "missing").c_str(), &opened), -1);
    EXPECT_EQ(opened, nullptr);
}

} // namespace
