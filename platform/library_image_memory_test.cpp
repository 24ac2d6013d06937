// A library's segments take more memory than the file holds of them (the zero-filled memory of its
// uninitialised data): what the check measures against the file is the part the file holds.

#include "platform/library_image.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
uint64_t fieldAt(const std::string& bytes, std::size_t at, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void setFieldAt(std::string& bytes, std::size_t at, int count, uint64_t value)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string elfFault(const std::string& bytes)
{
    return platform::libraryImageFault(platform::LibraryForm::elf, bytes.size(),
                                       [&bytes](uint64_t offset, void* out, std::size_t count)
                                       {
                                           if (offset > bytes.size() || count > bytes.size() - offset)
                                               return false;
                                           std::memcpy(out, bytes.data() + offset, count);
                                           return true;
                                       });
}

// A whole ELF library whose last loadable segment takes memory far past the file's end passes (the
// segments before it may not grow into the next); one whose file part of a segment runs past the end
// is cut short.
TEST(LibraryImage, ASegmentsZeroFilledMemoryMayRunPastTheFileItsFilePartMayNot)
{
    const auto seed = platform::findResource("tiny_library.so");
    ASSERT_TRUE(seed.has_value());
    const std::string whole(*seed);
    ASSERT_EQ(elfFault(whole), "");
    const std::size_t table = fieldAt(whole, 32, 8);
    const std::size_t entrySize = fieldAt(whole, 54, 2);
    const std::size_t entries = fieldAt(whole, 56, 2);
    ASSERT_GE(entrySize, 56u);
    std::size_t lastLoad = 0;
    int loads = 0;
    for (std::size_t i = 0; i < entries; ++i)
    {
        const std::size_t entry = table + i * entrySize;
        if (fieldAt(whole, entry, 4) != 1) // PT_LOAD
            continue;
        ++loads;
        lastLoad = entry;
        std::string cut = whole;
        // p_filesz: past the file's end.
        setFieldAt(cut, entry + 32, 8, whole.size() - fieldAt(whole, entry + 8, 8) + 1);
        EXPECT_NE(elfFault(cut), "") << "segment " << i;
    }
    ASSERT_GT(loads, 0);
    std::string largeMemory = whole;
    // p_memsz: the file part and a megabyte of zeroes.
    setFieldAt(largeMemory, lastLoad + 40, 8, fieldAt(whole, lastLoad + 32, 8) + (1u << 20));
    EXPECT_EQ(elfFault(largeMemory), "");
}
} // namespace
