#include "platform/library.h"
#include "platform/process_wide.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace
{
// The test library is built beside the test program.
std::string testLibraryPath()
{
    return platform::ownModuleFolder() + TS_TEST_LIBRARY_NAME;
}

// The test program's own file, as the system names it.
std::filesystem::path programPath()
{
#ifdef _WIN32
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    return std::filesystem::path(std::wstring(path, length));
#else
    return std::filesystem::canonical("/proc/self/exe");
#endif
}

using AnswerFn = int (*)();
using OwnPathFn = std::size_t (*)(char*, std::size_t);

TEST(Library, LoadsTheTestLibraryAndFindsItsExportedSymbol)
{
    platform::Library lib(testLibraryPath());
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    EXPECT_TRUE(lib.error().empty());
    auto answer = reinterpret_cast<AnswerFn>(lib.symbol("tsTestLibraryAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.symbol("noSuchSymbolAnywhere"), nullptr);
}

#ifndef _WIN32
// A path without a folder names a file in the current folder, as every other file path does: the
// file checked is the one loaded, never one of that name on the system's library path.
TEST(Library, ANameWithoutAFolderIsTheFileInTheCurrentFolder)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(testLibraryPath()).parent_path());
    platform::Library lib(TS_TEST_LIBRARY_NAME);
    std::filesystem::current_path(before);
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    EXPECT_NE(lib.symbol("tsTestLibraryAnswer"), nullptr);
}
#endif

TEST(Library, RefusesMissingAndNonLibraryFilesWithAReason)
{
    platform::Library missing(platform::ownModuleFolder() + "nonexistent/pack.tsm");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.error().empty());
    EXPECT_EQ(missing.symbol("tsTestLibraryAnswer"), nullptr);

    const auto bogus = std::filesystem::path(testing::TempDir()) / "not_a_library.tsm";
    std::ofstream(bogus) << "plain text";
    platform::Library notElf;
    EXPECT_FALSE(notElf.open(bogus.string()));
    EXPECT_FALSE(notElf.error().empty());
    std::filesystem::remove(bogus);
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void setLittle(std::string& bytes, std::size_t at, uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A library cut short (an interrupted copy) is mapped past the file's end, where the first touch
// of a page faults: it must be refused before the system's loader sees it, as must a library for
// another processor or of no known form. Each case is a copy of the test library.
TEST(Library, ALibraryFileThatDoesNotHoldWhatItsHeadersDeclareIsRefusedBeforeItIsMapped)
{
    const std::string whole = fileBytes(testLibraryPath());
    ASSERT_GT(whole.size(), 8192u);
#ifdef _WIN32
    const std::size_t peHeader =
        static_cast<unsigned char>(whole[0x3C]) | static_cast<unsigned char>(whole[0x3D]) << 8;
    const auto otherMachine = [&]
    {
        std::string b = whole;
        setLittle(b, peHeader + 4, 0x14C, 2);
        return b;
    };
    const auto otherWidth = [&]
    {
        std::string b = whole;
        setLittle(b, peHeader + 24, 0x10B, 2);
        return b;
    };
#else
    const auto otherMachine = [&]
    {
        std::string b = whole;
        setLittle(b, 18, whole[18] == 62 ? 183 : 62, 2);
        return b;
    };
    const auto otherWidth = [&]
    {
        std::string b = whole;
        b[4] = 1;
        return b;
    };
#endif
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"the first 4 KB", whole.substr(0, 4096)},
        {"the first half", whole.substr(0, whole.size() / 2)},
        {"one byte short", whole.substr(0, whole.size() - 1)},
        {"its first header alone", whole.substr(0, 64)},
        {"an empty file", ""},
        {"plain text", "plain text, no library"},
        {"a library for another processor", otherMachine()},
        {"a 32-bit library", otherWidth()},
    };
    const auto path = std::filesystem::path(testing::TempDir()) / "cut_short_library.tsm";
    for (const Case& c : cases)
    {
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << c.bytes;
        platform::Library library;
        EXPECT_FALSE(library.open(path.string())) << c.name;
        EXPECT_FALSE(library.isOpen()) << c.name;
        EXPECT_FALSE(library.error().empty()) << c.name;
    }
    // The same bytes whole load.
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << whole;
    platform::Library library;
    EXPECT_TRUE(library.open(path.string())) << library.error();
    library.close();
    std::filesystem::remove(path);
}

TEST(Library, MoveHandsOverTheOpenLibrary)
{
    platform::Library a(testLibraryPath());
    ASSERT_TRUE(a.isOpen());
    platform::Library b(std::move(a));
    EXPECT_FALSE(a.isOpen()); // NOLINT(bugprone-use-after-move): moved-from state is specified
    ASSERT_TRUE(b.isOpen());
    EXPECT_NE(b.symbol("tsTestLibraryAnswer"), nullptr);
    b.close();
    EXPECT_FALSE(b.isOpen());
    EXPECT_EQ(b.symbol("tsTestLibraryAnswer"), nullptr);
}

TEST(Library, ALoadedLibraryDoesNotSeeTheResourcesOfTheProgram)
{
    platform::Library lib(testLibraryPath());
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    auto hasResource = reinterpret_cast<bool (*)(const char*)>(lib.symbol("tsTestLibraryHasResource"));
    ASSERT_NE(hasResource, nullptr);
    EXPECT_FALSE(hasResource("Greeting.Txt")); // the program embeds it, the library does not
}

// A library's process-wide objects go when it is unloaded, the last kept first (a later one may
// use an earlier one), so loading it again does not keep the objects of every load.
TEST(Library, UnloadingFreesTheLibrarysProcessWideObjectsLastKeptFirst)
{
    std::vector<int> log;
    for (int load = 0; load < 2; ++load)
    {
        platform::Library lib(testLibraryPath());
        ASSERT_TRUE(lib.isOpen()) << lib.error();
        auto keep = reinterpret_cast<void (*)(std::vector<int>*, int)>(lib.symbol("tsTestLibraryKeep"));
        ASSERT_NE(keep, nullptr);
        keep(&log, 1);
        keep(&log, 2);
        EXPECT_EQ(log.size(), static_cast<size_t>(2 * load)); // kept while the library is loaded
    }
    EXPECT_EQ(log, (std::vector<int>{2, 1, 2, 1}));
}

// While an instance lives (a host that ends it after the finaliser ran at exit), nothing is freed.
TEST(ProcessWide, NothingIsFreedWhileAnInstanceLives)
{
    const platform::ProcessWideUse instance;
    EXPECT_FALSE(platform::releaseProcessWideObjects());
}

// A host's module entries and exits, and instances beginning and ending between them; each exit
// answers whether it is the last one with no instance alive (what may then end the packs and the
// timer thread). Every case starts and ends with no entry counted and no instance alive.
struct ModuleCall
{
    enum Kind
    {
        kEnter,
        kExit,
        kBeginInstance,
        kEndInstance,
    } kind;
    bool lastExit = false; // exits only
};

struct ModuleCallCase
{
    const char* name;
    std::vector<ModuleCall> calls;
};

TEST(ProcessWide, OnlyTheLastExitWithNoInstanceAliveEndsTheModule)
{
    using C = ModuleCall;
    const std::vector<ModuleCallCase> cases = {
        {"one entry and its exit", {{C::kEnter}, {C::kExit, true}}},
        {"an exit with no entry before it", {{C::kExit, true}}},
        {"two loaders", {{C::kEnter}, {C::kEnter}, {C::kExit, false}, {C::kExit, true}}},
        // An extra exit leaves the count at none: the next loader's exit is still its last.
        {"an extra exit, then a loader",
         {{C::kEnter}, {C::kExit, true}, {C::kExit, true}, {C::kEnter}, {C::kExit, true}}},
        {"a rescan",
         {{C::kEnter}, {C::kEnter}, {C::kExit, false}, {C::kEnter}, {C::kExit, false}, {C::kExit, true}}},
        // Not while an instance still runs what would end; an exit after it ended is the last.
        {"the last exit before the instance ends",
         {{C::kEnter}, {C::kBeginInstance}, {C::kExit, false}, {C::kEndInstance}, {C::kExit, true}}},
        {"two instances",
         {{C::kEnter},
          {C::kBeginInstance},
          {C::kBeginInstance},
          {C::kEndInstance},
          {C::kExit, false},
          {C::kEndInstance},
          {C::kExit, true}}},
    };
    for (const ModuleCallCase& c : cases)
    {
        std::vector<std::unique_ptr<platform::ProcessWideUse>> instances;
        for (size_t i = 0; i < c.calls.size(); ++i)
        {
            const ModuleCall& call = c.calls[i];
            switch (call.kind)
            {
            case ModuleCall::kEnter:
                platform::enterModule();
                break;
            case ModuleCall::kExit:
                EXPECT_EQ(platform::exitModule(), call.lastExit) << c.name << ", call " << i;
                break;
            case ModuleCall::kBeginInstance:
                instances.push_back(std::make_unique<platform::ProcessWideUse>());
                break;
            case ModuleCall::kEndInstance:
                instances.pop_back();
                break;
            }
        }
    }
}

TEST(OwnModulePath, IsTheTestExecutableWhenCalledFromIt)
{
    const std::filesystem::path exe = programPath();
    EXPECT_EQ(platform::ownModulePath(), exe.string());
    EXPECT_EQ(platform::ownModuleFolder(), (exe.parent_path() / "").string());
}

TEST(OwnModulePath, IsTheSharedLibraryWhenCalledFromInsideIt)
{
    platform::Library lib(testLibraryPath());
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    auto ownPath = reinterpret_cast<OwnPathFn>(lib.symbol("tsTestLibraryOwnPath"));
    ASSERT_NE(ownPath, nullptr);
    char small[8];
    const std::size_t length = ownPath(small, sizeof small); // the full length, whatever the buffer
    std::string path(length, '\0');
    ownPath(path.data(), path.size() + 1);
    EXPECT_EQ(path, std::filesystem::canonical(testLibraryPath()).string());
}

} // namespace
