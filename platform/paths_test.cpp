/*
 * Checks the path helpers: table-driven cases for the text helpers and the absolute-path rule,
 * both line-end conversions, and file-system operations run inside a TempFolder that each test
 * makes for itself.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
    // Each row gives a path and what the four helpers return for it. ".profile" has no extension
    // because its dot is the first character, yet "a/.profile" has one; folderOfPath gives the
    // whole path when there is no separator, and "" for "/x", whose only separator is at 0.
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
    // The path is streamed into each failure, so a failing row can be told apart.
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
    // A Linux-style path with a space in the name: the name keeps the space and the extension is
    // lower-cased.
    const auto unix = platform::splitPath("/home/me/presets/Warm Pad.XMLPreset");
    EXPECT_EQ(unix.folder, "/home/me/presets/");
    EXPECT_EQ(unix.name, "Warm Pad");
    EXPECT_EQ(unix.extension, "xmlpreset");

    const auto windows = platform::splitPath("C:\\a\\b.XMLPreset");
    // The folder keeps its trailing backslash, unlike folderOfPath's "C:\a".
    EXPECT_EQ(windows.folder, "C:\\a\\");
    EXPECT_EQ(windows.name, "b");
    EXPECT_EQ(windows.extension, "xmlpreset");

    const auto bare = platform::splitPath("loop");
    EXPECT_EQ(bare.folder, "");
    EXPECT_EQ(bare.name, "loop");
    EXPECT_EQ(bare.extension, "");
}

TEST(Paths, AbsoluteAsTheSystemSaysSo)
{
    struct Case
    {
        const char* path;
        bool absolute;
    };
    // Only the last two rows are shared; the others depend on the system, so a Windows spelling is
    // relative on Linux and a leading slash alone is not absolute on Windows.
    const Case cases[] = {
#ifdef _WIN32
        // A drive letter and a separator of either kind, or two separators (a UNC path).
        {"C:\\x", true},
        {"c:/x", true},
        {"Z:\\", true},
        {"\\\\server\\share\\f", true},
        {"//server/share/f", true},
        {"\\/server/share", true},
        {"C:x", false}, // relative to the drive's current folder
        {"C:", false},
        {"1:\\x", false},
        {"/usr/lib", false}, // relative to the current drive
        {"\\x", false},
#else
        {"/usr/lib", true},
        {"//server/share", true},
        {"C:\\x", false},
        {"c:/x", false},
        {"\\\\server\\share", false},
#endif
        {"usr/lib", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(Paths, TextFilesHoldTheSystemsLineEnds)
{
#ifdef _WIN32
    // The expected bytes: each newline stored as CR LF on Windows and unchanged elsewhere, where
    // both conversions leave the text as it is.
    const std::string stored = "a\r\n\r\nb\r\n";
#else
    const std::string stored = "a\n\nb\n";
#endif
    EXPECT_EQ(platform::withSystemLineEnds("a\n\nb\n"), stored);
    EXPECT_EQ(platform::withoutSystemLineEnds(stored), "a\n\nb\n");
    // A carriage return of its own, or one at the end, is text on every system.
    EXPECT_EQ(platform::withoutSystemLineEnds("a\rb\r"), "a\rb\r");
    EXPECT_EQ(platform::withSystemLineEnds(""), "");
}

TEST(Paths, FileSystemPathsKeepEveryCharacterOfAUtf8Path)
{
    TempFolder temp;
    // A folder name with non-ASCII bytes, to see that no conversion through a narrow code page
    // alters it.
    const std::string folder = temp / "Pl\xC3\xBCg-ins \xE9\x9F\xB3";
    EXPECT_TRUE(platform::createFolderPath(folder));
    EXPECT_TRUE(std::filesystem::is_directory(platform::fileSystemPath(folder)));
    const auto named = platform::fileSystemPath(folder) / "f";
    // Both sides go through utf8Path, so the comparison is of the UTF-8 texts the paths yield.
    EXPECT_EQ(platform::utf8Path(named.parent_path()), platform::utf8Path(platform::fileSystemPath(folder)));
    EXPECT_EQ(platform::utf8Path(named.filename()), "f");
    EXPECT_EQ(platform::utf8Path(platform::fileSystemPath(folder).filename()),
              "Pl\xC3\xBCg-ins \xE9\x9F\xB3");
}

TEST(Paths, CreateFolderPathMakesEveryLevelAndReportsTheOutcome)
{
    TempFolder temp;
    // Three missing levels at once, each then checked to exist.
    const std::string deep = temp / "x/y/z";
    EXPECT_TRUE(platform::createFolderPath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "x"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(platform::createFolderPath(deep + "/")); // already there, trailing separator

    std::ofstream(temp / "file") << "in the way";
    // A file standing where a folder level must go makes creation fail.
    EXPECT_FALSE(platform::createFolderPath(temp / "file/sub"));
    EXPECT_FALSE(platform::createFolderPath(temp / "file")); // exists, but not as a folder
#ifdef _WIN32
    // Mixes both separators on Windows; the result is checked with forward slashes only.
    const std::string backslashed = temp.path() + "\\p\\q/r";
    EXPECT_TRUE(platform::createFolderPath(backslashed));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "p/q/r"));
#endif
}

TEST(Paths, FileExistsOnlyForAReadableFile)
{
    TempFolder temp;
    std::ofstream(temp / "present.txt") << "x";
    EXPECT_TRUE(platform::fileExists(temp / "present.txt"));
    EXPECT_FALSE(platform::fileExists(temp / "absent.txt"));
    EXPECT_FALSE(platform::fileExists(temp.path())); // a folder is not a file
    EXPECT_FALSE(platform::fileExists(""));
#ifndef _WIN32
    const std::string pipe = temp / "pipe";
    // A named pipe, readable and writable by its owner only.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(platform::fileExists(pipe)); // and does not block waiting for a writer
#endif
}

} // namespace
