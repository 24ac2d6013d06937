#include "platform/library_image.h"
#include "platform/resources.h"
#include "platform/testing/library_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if !defined(_WIN32)
#include <link.h>
#endif

namespace
{
// A small whole library of each form, as its linker wrote it (the check's fuzz seeds).
std::string seed(const char* name)
{
    const auto bytes = platform::findResource(name);
    EXPECT_TRUE(bytes.has_value()) << name;
    return bytes ? std::string(*bytes) : std::string();
}

std::string imageFault(platform::LibraryForm form, const std::string& bytes)
{
    return platform::libraryImageFault(form, bytes.size(),
                                       [&bytes](uint64_t offset, void* out, std::size_t count)
                                       {
                                           if (offset > bytes.size() || count > bytes.size() - offset)
                                               return false;
                                           std::memcpy(out, bytes.data() + offset, count);
                                           return true;
                                       });
}

// Each form's check, on either system: a whole library passes; one cut anywhere, another form or
// no library at all is refused with a reason.
TEST(LibraryImage, OnlyAWholeLibraryOfTheFormPasses)
{
    using platform::LibraryForm;
    struct Form
    {
        LibraryForm form;
        std::string whole;
        std::string other;
    };
    const Form forms[] = {
        {LibraryForm::elf, seed("tiny_library.so"), seed("tiny_library.dll")},
        {LibraryForm::pe, seed("tiny_library.dll"), seed("tiny_library.so")},
    };
    for (const Form& f : forms)
    {
        const int name = static_cast<int>(f.form);
        ASSERT_GT(f.whole.size(), 1024u);
        EXPECT_EQ(imageFault(f.form, f.whole), "") << name;
        for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                      std::size_t{512}, f.whole.size() / 2, f.whole.size() - 1})
        {
            EXPECT_NE(imageFault(f.form, f.whole.substr(0, cut)), "") << name << " cut at " << cut;
        }
        EXPECT_NE(imageFault(f.form, f.other), "") << name << " given the other form";
        EXPECT_NE(imageFault(f.form, "plain text that is no library"), "") << name;
    }
}

// What the system's loader trusts without a test of its own, made inconsistent one field at a time
// in each form: every copy is refused with a reason before the loader sees it.
TEST(LibraryImage, ALibraryWhoseHeadersTheLoaderWouldTrustWronglyIsRefused)
{
    using platform::LibraryForm;
    // The small libraries as their linkers wrote them; the rich ones hold every table the check
    // follows (hash tables, relocations with and without symbols, packed ones, version records,
    // initialisers; imports, exports, base relocations, thread-local data, exception entries).
    struct Seed
    {
        LibraryForm form;
        const char* name;
    };
    for (const Seed& s :
         {Seed{LibraryForm::elf, "tiny_library.so"}, Seed{LibraryForm::elf, "rich_library.so"},
          Seed{LibraryForm::pe, "tiny_library.dll"}, Seed{LibraryForm::pe, "rich_library.dll"}})
    {
        const std::string whole = seed(s.name);
        EXPECT_EQ(imageFault(s.form, whole), "") << s.name;
        const auto copies = s.form == LibraryForm::elf ? platform::testing::damagedElfCopies(whole)
                                                       : platform::testing::damagedPeCopies(whole);
        EXPECT_GT(copies.size(), 30u) << s.name;
        for (const auto& copy : copies)
            EXPECT_NE(imageFault(s.form, copy.bytes), "") << s.name << ": " << copy.name;
    }
}

#if !defined(_WIN32)
// Every library this process runs (the system's among them, as their linkers wrote them) passes
// the check: it refuses only what the loader must not see.
TEST(LibraryImage, EveryLibraryThisProcessRunsPasses)
{
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    ASSERT_GE(paths.size(), 3u);
    for (const std::string& path : paths)
        EXPECT_EQ(platform::libraryFileFault(path), "") << path;
}
#endif
} // namespace
