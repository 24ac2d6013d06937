#include "platform/library_image.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
} // namespace
