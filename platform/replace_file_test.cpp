#include "platform/paths.h"
#include "platform/readable_file.h"
#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace
{

using platform::fileSystemPath;
using platform::testing_support::TempFolder;

std::string contentsOf(const std::string& path)
{
    std::ifstream file(fileSystemPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Only the target itself and what was there before: no temporary file stays behind.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fileSystemPath(folder)))
        names.push_back(reinterpret_cast<const char*>(entry.path().filename().u8string().c_str()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFile, WritesANewFileAndReplacesAnOldOneWhole)
{
    TempFolder temp;
    const std::string path = temp / "Prése t.bin"; // not only ASCII
    const std::string binary("a\r\nb\0c\x1a", 7);  // stored as given: no text mode on any system
    ASSERT_TRUE(platform::replaceFile(path, binary));
    EXPECT_EQ(contentsOf(path), binary);
    ASSERT_TRUE(platform::replaceFile(path, "shorter"));
    EXPECT_EQ(contentsOf(path), "shorter");
    ASSERT_TRUE(platform::replaceFile(path, ""));
    EXPECT_EQ(contentsOf(path), "");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"Prése t.bin"});
}

TEST(ReplaceFile, AFailedSaveLeavesWhatWasThere)
{
    TempFolder temp;
    EXPECT_FALSE(platform::replaceFile(temp / "no such folder/f.bin", "x"));
    EXPECT_FALSE(platform::replaceFile("", "x"));
    std::filesystem::create_directory(fileSystemPath(temp / "folder"));
    std::ofstream(fileSystemPath(temp / "folder/inside")) << "kept";
    EXPECT_FALSE(platform::replaceFile(temp / "folder", "x")); // a folder is not replaced by a file
    EXPECT_EQ(contentsOf(temp / "folder/inside"), "kept");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"folder"});
}

#ifndef _WIN32
TEST(ReplaceFile, AReplacedFileKeepsItsPermissions)
{
    namespace fs = std::filesystem;
    TempFolder temp;
    const std::string path = temp / "private.bin";
    std::ofstream(path) << "old";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(platform::replaceFile(path, "new"));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}
#endif

TEST(ReadableFile, TellsARegularFilesSizeAndStateAndReadsItsBytes)
{
    TempFolder temp;
    const std::string path = temp / "data.bin";
    ASSERT_TRUE(platform::replaceFile(path, std::string("12345\0"
                                                        "7",
                                                        7)));
    platform::ReadableFile file(path);
    ASSERT_TRUE(file.isOpen());
    const auto state = file.regularFileState();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->size, 7);
    char bytes[16] = {};
    EXPECT_EQ(file.read(bytes, 4), 4);
    EXPECT_EQ(file.read(bytes + 4, sizeof bytes - 4), 3); // fewer at the end
    EXPECT_EQ(std::string(bytes, 7), std::string("12345\0"
                                                 "7",
                                                 7));
    EXPECT_EQ(file.read(bytes, 4), 0);

    // Another state of the file is told from this one.
    ASSERT_TRUE(platform::replaceFile(path, "other!!"));
    const auto after = platform::ReadableFile(path).regularFileState();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(*after, *state);
}

TEST(ReadableFile, OnlyARegularFileHasAState)
{
    TempFolder temp;
    EXPECT_FALSE(platform::ReadableFile(temp / "absent").isOpen());
    EXPECT_FALSE(platform::ReadableFile("").isOpen());
    EXPECT_FALSE(platform::ReadableFile(temp / "absent").regularFileState().has_value());
    platform::ReadableFile folder(temp.path());
    EXPECT_FALSE(folder.regularFileState().has_value());
    char byte = 0;
    EXPECT_LE(platform::ReadableFile(temp / "absent").read(&byte, 1), -1);
}

} // namespace
