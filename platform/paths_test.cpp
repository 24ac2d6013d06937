#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_folder.h"

namespace
{

using platform::testing_support::TempFolder;

TEST(Paths, TextHelpersSplitAtEitherSeparator)
{
    struct Case
    {
        const char* path;
        const char* lowerExtension;
        const char* stripExtension;
        const char* stripFolder;
        const char* folderOfPath;
    };
    const Case cases[] = {
        {"/home/me/b.XMLPreset", "xmlpreset", "/home/me/b", "b.XMLPreset", "/home/me"},
        {"C:\\a\\b.XMLPreset", "xmlpreset", "C:\\a\\b", "b.XMLPreset", "C:\\a"},
        {".profile", "", "", ".profile", ".profile"},
        {"a/.profile", "profile", "a/", ".profile", "a"},
        {"C:\\a.b\\c", "", "C:\\a.b\\c", "c", "C:\\a.b"}, // the dot belongs to a folder
        {"a/b\\c", "", "a/b\\c", "c", "a/b"},
        {"a\\b/c.tar.GZ", "gz", "a\\b/c.tar", "c.tar.GZ", "a\\b"},
        {"plain", "", "plain", "plain", "plain"},
        {"/x", "", "/x", "x", ""},
        {"name.", "", "name", "name.", "name."},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(platform::lowerExtension(c.path), c.lowerExtension) << c.path;
        EXPECT_EQ(platform::stripExtension(c.path), c.stripExtension) << c.path;
        EXPECT_EQ(platform::stripFolder(c.path), c.stripFolder) << c.path;
        EXPECT_EQ(platform::folderOfPath(c.path), c.folderOfPath) << c.path;
    }
}

TEST(Paths, SplitPathGivesFolderWithSeparatorNameAndLowerExtension)
{
    const auto unix = platform::splitPath("/home/me/presets/Warm Pad.XMLPreset");
    EXPECT_EQ(unix.folder, "/home/me/presets/");
    EXPECT_EQ(unix.name, "Warm Pad");
    EXPECT_EQ(unix.extension, "xmlpreset");

    const auto windows = platform::splitPath("C:\\a\\b.XMLPreset");
    EXPECT_EQ(windows.folder, "C:\\a\\");
    EXPECT_EQ(windows.name, "b");
    EXPECT_EQ(windows.extension, "xmlpreset");

    const auto bare = platform::splitPath("loop");
    EXPECT_EQ(bare.folder, "");
    EXPECT_EQ(bare.name, "loop");
    EXPECT_EQ(bare.extension, "");
}

TEST(Paths, AbsoluteWhenStartingWithSlash)
{
    EXPECT_TRUE(platform::isAbsolutePath("/usr/lib"));
    EXPECT_FALSE(platform::isAbsolutePath("usr/lib"));
    EXPECT_FALSE(platform::isAbsolutePath("C:\\x"));
    EXPECT_FALSE(platform::isAbsolutePath(""));
}

TEST(Paths, CreateFolderPathMakesEveryLevelAndReportsTheOutcome)
{
    TempFolder temp;
    const std::string deep = temp / "x/y/z";
    EXPECT_TRUE(platform::createFolderPath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "x"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(platform::createFolderPath(deep + "/")); // already there, trailing separator

    std::ofstream(temp / "file") << "in the way";
    EXPECT_FALSE(platform::createFolderPath(temp / "file/sub"));
    EXPECT_FALSE(platform::createFolderPath(temp / "file")); // exists, but not as a folder
}

TEST(Paths, FileExistsOnlyForAReadableFile)
{
    TempFolder temp;
    std::ofstream(temp / "present.txt") << "x";
    EXPECT_TRUE(platform::fileExists(temp / "present.txt"));
    EXPECT_FALSE(platform::fileExists(temp / "absent.txt"));
    EXPECT_FALSE(platform::fileExists(temp.path())); // a folder is not a file
    EXPECT_FALSE(platform::fileExists(""));
    const std::string pipe = temp / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(platform::fileExists(pipe)); // and does not block waiting for a writer
}

} // namespace
