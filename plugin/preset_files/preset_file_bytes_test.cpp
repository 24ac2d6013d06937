/*
 * Tests that whole-file writes replace the previous file and leave no other file in the folder. It
 * checks that bad paths and directories are refused, and that oversized files are refused from
 * their size alone. Across every file form it checks one text limit, and that writes follow a link
 * to its file but never write over a pipe.
 */
#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/bank_file.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace preset_files;

TEST(PresetFileBytes, WriteReplacesWholeAndReadsBack)
{
    platform::testing_support::TempFolder folder;
    const std::string path = folder / "a.fxp";
    // Seven bytes with an embedded zero are replaced by one byte, and only that byte reads back.
    ASSERT_TRUE(writePresetFileBytes(path, std::string("one\0two", 7)));
    ASSERT_TRUE(writePresetFileBytes(path, "2"));
    EXPECT_EQ(readPresetFileBytes(path), "2");
    // No partial file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PresetFileBytes, FailuresAreReportedAndKeepThePreviousFile)
{
    platform::testing_support::TempFolder folder;
    // An empty path, a folder that does not exist and a directory all fail, and the directory
    // stays as it was.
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
    // The file is one byte over the limit without holding data, so it can only be refused from its
    // size.
    std::filesystem::resize_file(path, kMaxPresetFileBytes + 1); // sparse
    EXPECT_FALSE(readPresetFileBytes(path));
}

// One limit for a preset text in every file form: a text one byte over it is neither read from a
// file's bytes nor written, and one at the limit is both; a file is at most that text with its
// framing.
TEST(PresetFileBytes, ATextOverTheLimitIsRefusedInEveryFileForm)
{
    const std::string head = "<?xml version=\"1.0\" ?>\n<Preset>";
    // The owner's 1234 is the fxID the fxp forms below are built with.
    const PresetOwnerIds owner{1234, std::nullopt, std::nullopt};
    const uint8_t classId[16] = {};
    platform::testing_support::TempFolder folder;
    for (const std::size_t size : {kMaxPresetTextBytes, kMaxPresetTextBytes + 1})
    {
        // The text is padded with spaces to `size - 9` and closed with the 9-byte "</Preset>", so
        // it is exactly `size` bytes long.
        std::string text = head;
        text.resize(size - 9, ' ');
        text += "</Preset>";
        const bool fits = size <= kMaxPresetTextBytes;
        const auto vstPreset = readVstPresetBytes(vstPresetBytes(classId, {}, text));
        EXPECT_EQ(vstPreset.has_value(), fits) << size;
        const auto fxp = readPresetFileState(fxpBytes(1234, "p", text), "fxp", owner);
        // A refused fxp gives no state, counted here as size 0.
        EXPECT_EQ(fxp.state ? fxp.state->text.size() : 0u, fits ? size : 0u);
        EXPECT_EQ(presetTextFromAuPreset(auPresetXml("p", text)).size(), fits ? size : 0u);
        EXPECT_EQ(writeFxp(folder / "a.fxp", 1234, "p", text), fits) << size;
        EXPECT_EQ(writeVstPreset(folder / "a.vstpreset", classId, {}, text), fits) << size;
    }
}

// Every file form the plug-in saves goes to a regular file only: through a link to the file it
// leads to, the link kept; a pipe is never written over.
TEST(PresetFileBytes, EveryFileFormIsWrittenToARegularFileOnly)
{
    namespace fs = std::filesystem;
    const uint8_t classId[16] = {};
    const std::string text = "<?xml version=\"1.0\" ?>\n<Preset></Preset>";
    // Each entry writes through one of the five forms, so the same checks run for each of them.
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> roads = {
        {"bytes", [](const std::string& path) { return writePresetFileBytes(path, "x"); }},
        {"vstpreset", [&](const std::string& path) { return writeVstPreset(path, classId, {}, text); }},
        {"fxp", [&](const std::string& path) { return writeFxp(path, 1234, "p", text); }},
        {"aupreset", [&](const std::string& path) { return writeAuPreset(path, "p", text); }},
        {"bank",
         [&](const std::string& path) {
             return writeBank(path, {{"p", text}});
         }},
    };
    for (const auto& [name, write] : roads)
    {
        platform::testing_support::TempFolder folder;
        const std::string file = folder / "file";
        // The old content is 3 bytes, so a different size afterwards shows that the linked file
        // was written.
        std::ofstream(file) << "old";
        std::error_code error;
        // When the link cannot be created, only the link checks are skipped.
        fs::create_symlink(file, folder / "link", error);
        if (!error)
        {
            EXPECT_TRUE(write(folder / "link")) << name;
            EXPECT_TRUE(fs::is_symlink(folder / "link")) << name;
            EXPECT_NE(fs::file_size(file), 3u) << name << ": the linked file is written";
        }
#ifndef _WIN32
        // Pipes are made only where mkfifo exists.
        ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
        EXPECT_FALSE(write(folder / "pipe")) << name;
        EXPECT_TRUE(fs::is_fifo(folder / "pipe")) << name;
#endif
    }
}
