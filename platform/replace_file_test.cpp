#include "platform/paths.h"
#include "platform/readable_file.h"
#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// Every kind of thing a save's path may name: a regular file is replaced whole; a link leads to the
// file it names, which is replaced while the link stays a link; nothing else is written, and the
// refusal says what is there.
TEST(ReplaceFile, OnlyARegularFileIsWrittenAndALinkLeadsToIt)
{
    namespace fs = std::filesystem;
    TempFolder temp;
    const std::string file = temp / "file.bin";
    std::ofstream(fileSystemPath(file)) << "old";
    fs::create_directory(fileSystemPath(temp / "folder"));
    std::ofstream(fileSystemPath(temp / "folder/inside")) << "kept";
    struct Case
    {
        const char* kind;
        std::function<bool(const std::string& path)> make; // false when this system cannot make it
        std::string refusal;                               // empty when it is saved
        std::string writes;                                // the file that then holds the bytes
    };
    const auto link = [](const std::string& to)
    {
        return [to](const std::string& path)
        {
            std::error_code error;
            fs::create_symlink(fileSystemPath(to), fileSystemPath(path), error);
            return !error;
        };
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) { return true; }, "", ""},
        {"a regular file",
         [](const std::string& path) { return !!(std::ofstream(fileSystemPath(path)) << "x"); }, "", ""},
        {"a link to a file", link(file), "", file},
        {"a link to a link to a file", link(temp / "link to file"), "", file},
        {"a link that leads nowhere", link(temp / "absent"), "a link that leads nowhere", ""},
        {"a folder", [](const std::string& path) { return fs::create_directory(fileSystemPath(path)); },
         "a folder, not a file", ""},
        {"a link to a folder", link(temp / "folder"), "a folder, not a file", ""},
#ifndef _WIN32
        {"a pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
         "a pipe, not a file", ""},
        // A null device of its own: only root makes one.
        {"a device",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "a device, not a file", ""},
#endif
    };
    link(file)(temp / "link to file"); // where the system makes no links, their cases are left out
    for (const Case& c : cases)
    {
        const std::string path = temp / ("save " + std::string(c.kind));
        if (!c.make(path))
            continue;
        const auto before = fs::symlink_status(fileSystemPath(path)).type();
        std::string error;
        const bool saved = platform::replaceFile(path, "new", &error);
        EXPECT_EQ(saved, c.refusal.empty()) << c.kind;
        EXPECT_EQ(error, c.refusal) << c.kind;
        EXPECT_EQ(fs::symlink_status(fileSystemPath(path)).type(),
                  before == fs::file_type::not_found ? fs::file_type::regular : before)
            << c.kind << ": a link stays a link, and nothing refused changes";
        if (saved)
        {
            EXPECT_EQ(contentsOf(c.writes.empty() ? path : c.writes), "new") << c.kind;
        }
        std::ofstream(fileSystemPath(file)) << "old";
    }
    EXPECT_EQ(contentsOf(temp / "folder/inside"), "kept");
#ifdef _WIN32
    std::string error;
    EXPECT_FALSE(platform::replaceFile("NUL", "new", &error)) << "the null device";
    EXPECT_EQ(error, "a device, not a file");
#endif
    for (const std::string& name : namesIn(temp.path()))
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
}

// A file written as it goes: nothing of it is seen beside the target until it is put in place
// (where the system offers unnamed files), a file dropped unfinished leaves nothing, and one that a
// process killed outright left behind is removed by the next save to the same path.
TEST(ReplacingFile, AnUnfinishedFileLeavesNothingBehind)
{
    TempFolder temp;
    const std::string path = temp / "render.wav";
    std::ofstream(fileSystemPath(path)) << "old";
    {
        platform::ReplacingFile file(path);
        ASSERT_TRUE(file.isOpen()) << file.error();
        ASSERT_TRUE(file.write("0123456789", 10));
        ASSERT_TRUE(file.writeAt(2, "ab", 2));
        ASSERT_TRUE(file.write("!", 1));
#ifdef __linux__
        EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"render.wav"})
            << "unnamed while it is written";
#endif
        EXPECT_EQ(contentsOf(path), "old");
        ASSERT_TRUE(file.putInPlace()) << file.error();
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(contentsOf(path), "01ab456789!");
    {
        platform::ReplacingFile dropped(path);
        ASSERT_TRUE(dropped.write("unfinished", 10));
    }
    EXPECT_EQ(contentsOf(path), "01ab456789!");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"render.wav"});
}

std::string ownProcessId()
{
#ifdef _WIN32
    return std::to_string(GetCurrentProcessId());
#else
    return std::to_string(getpid());
#endif
}

#ifndef _WIN32
// What a process killed outright left beside a target, "NAME.partial-PID-N" of a process that no
// longer runs, is removed by the next save to that target; nothing else is.
TEST(ReplacingFile, WhatAKilledSaveLeftIsRemovedByTheNextSave)
{
    TempFolder temp;
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string left = "render.wav.partial-" + std::to_string(ended) + "-3";
    std::vector<std::string> kept = {"other.wav.partial-" + std::to_string(ended) + "-0",
                                     "render.wav.partial-x-1", "render.wav.partial-" + std::to_string(ended)};
    for (const std::string& name : kept)
        std::ofstream(fileSystemPath(temp / name)) << "left";
    std::ofstream(fileSystemPath(temp / left)) << "left";
    ASSERT_TRUE(platform::replaceFile(temp / "render.wav", "new"));
    kept.push_back("render.wav");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(temp.path()), kept);
}
#endif

// A process may be given the PID of one that was killed while it saved (Wine does so at once): what
// carries this process's PID but was not made by it is a leftover too, and a name that something
// else holds moves the save on to the next number. A save in progress keeps its file whatever
// another save of the same target does meanwhile.
TEST(ReplacingFile, ALeftoverWithThisProcesssIdIsALeftoverAndATakenNameIsPassedOver)
{
    const std::string partial = "render.wav.partial-" + ownProcessId() + "-";
    struct Case
    {
        const char* what;
        std::vector<std::string> files;   // leftovers, each removed by the save
        std::vector<std::string> folders; // names taken, which the save passes over
    };
    const Case cases[] = {
        {"a leftover of this PID", {partial + "0", partial + "7"}, {}},
        {"names taken", {partial + "2"}, {partial + "0", partial + "1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        for (const std::string& name : c.files)
            std::ofstream(fileSystemPath(temp / name)) << "left";
        for (const std::string& name : c.folders)
            std::filesystem::create_directory(fileSystemPath(temp / name));
        std::string error;
        ASSERT_TRUE(platform::replaceFile(temp / "render.wav", "new", &error)) << error;
        EXPECT_EQ(contentsOf(temp / "render.wav"), "new");
        std::vector<std::string> expected = c.folders;
        expected.push_back("render.wav");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(temp.path()), expected);
    }

    TempFolder temp;
    const std::string path = temp / "render.wav";
    platform::ReplacingFile first(path);
    ASSERT_TRUE(first.write("first", 5));
    ASSERT_TRUE(platform::replaceFile(path, "second"));
    ASSERT_TRUE(first.putInPlace()) << first.error();
    EXPECT_EQ(contentsOf(path), "first");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"render.wav"});
}

// When every name a save tries is taken, it fails and says which name is in the way; the target is
// as it was.
TEST(ReplacingFile, ASaveWhoseNamesAreAllTakenSaysWhichIsInTheWay)
{
    TempFolder temp;
    const std::string partial = "render.wav.partial-" + ownProcessId() + "-";
    for (int n = 0; n < 64; ++n)
        std::filesystem::create_directory(fileSystemPath(temp / (partial + std::to_string(n))));
    std::ofstream(fileSystemPath(temp / "render.wav")) << "old";
    std::string error;
    EXPECT_FALSE(platform::replaceFile(temp / "render.wav", "new", &error));
    EXPECT_EQ(error, partial + "0 is in the way (it exists)");
    EXPECT_EQ(contentsOf(temp / "render.wav"), "old");
}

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
