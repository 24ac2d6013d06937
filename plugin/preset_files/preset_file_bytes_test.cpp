#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/preset_file_bytes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace preset_files;

TEST(PresetFileBytes, WriteReplacesWholeAndReadsBack)
{
    platform::testing_support::TempFolder folder;
    const std::string path = folder / "a.fxp";
    ASSERT_TRUE(writePresetFileBytes(path, std::string("one\0two", 7)));
    ASSERT_TRUE(writePresetFileBytes(path, "2"));
    EXPECT_EQ(readPresetFileBytes(path), "2");
    // No partial file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PresetFileBytes, FailuresAreReportedAndKeepThePreviousFile)
{
    platform::testing_support::TempFolder folder;
    EXPECT_FALSE(writePresetFileBytes("", "x"));
    EXPECT_FALSE(writePresetFileBytes(folder / "missing/a.fxp", "x"));
    std::filesystem::create_directory(folder / "taken");
    EXPECT_FALSE(writePresetFileBytes(folder / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
    EXPECT_FALSE(readPresetFileBytes(folder / "taken"));
    EXPECT_FALSE(readPresetFileBytes(folder / "missing.fxp"));
}

TEST(PresetFileBytes, OversizedFilesAreRefusedUnread)
{
    platform::testing_support::TempFolder folder;
    const std::string path = folder / "big.vstpreset";
    std::ofstream(path).close();
    std::filesystem::resize_file(path, kMaxPresetFileBytes + 1); // sparse
    EXPECT_FALSE(readPresetFileBytes(path));
}
