// The PE form's check (platform/library_image.h).

#include <array>
#include <cstring>

#include "platform/library_image_reading.h"

namespace platform::image
{
namespace
{
// This processor's number in the machine field.
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr uint16_t kPeMachine = 0xAA64; // IMAGE_FILE_MACHINE_ARM64
#else
constexpr uint16_t kPeMachine = 0x8664; // IMAGE_FILE_MACHINE_AMD64
#endif
} // namespace

std::string peFault(uint64_t fileSize, const ReadFileBytes& read)
{
    constexpr std::size_t kDosHeader = 64;
    constexpr std::size_t kFileHeader = 24; // "PE\0\0" and the COFF file header
    constexpr std::size_t kSectionEntry = 40;
    constexpr std::size_t kSymbolEntry = 18;
    Fields dos(kDosHeader);
    if (fileSize < 2 || !read(0, dos.data(), 2) || dos.at(0, 2) != 0x5A4D) // "MZ"
        return "is not a PE library";
    if (fileSize < kDosHeader || !read(0, dos.data(), kDosHeader))
        return cutShort("the DOS header", 0, kDosHeader, fileSize);
    const uint64_t peHeader = dos.at(0x3C, 4);
    if (!within(peHeader, kFileHeader, fileSize))
        return cutShort("the PE header", peHeader, kFileHeader, fileSize);
    Fields file(kFileHeader);
    if (!read(peHeader, file.data(), file.size()))
        return "cannot be read";
    if (file.at(0, 4) != 0x00004550) // "PE\0\0"
        return "is not a PE library";
    if (file.at(4, 2) != kPeMachine)
        return "is built for another processor (PE machine " + std::to_string(file.at(4, 2)) + ")";
    const uint64_t sections = file.at(6, 2);
    const uint64_t symbolTable = file.at(12, 4);
    const uint64_t symbols = file.at(16, 4);
    const uint64_t optionalSize = file.at(20, 2);

    // The optional header: its magic (PE32+) and the size of every header together.
    constexpr std::size_t kOptionalRead = 64;
    const uint64_t optional = peHeader + kFileHeader;
    if (optionalSize < kOptionalRead)
        return "is not a 64-bit PE library";
    if (!within(optional, optionalSize, fileSize))
        return cutShort("the optional header", optional, optionalSize, fileSize);
    Fields optionalHeader(kOptionalRead);
    if (!read(optional, optionalHeader.data(), optionalHeader.size()))
        return "cannot be read";
    if (optionalHeader.at(0, 2) != 0x20B)
        return "is not a 64-bit PE library";
    const uint64_t headers = optionalHeader.at(60, 4); // SizeOfHeaders
    if (!within(0, headers, fileSize))
        return cutShort("the headers", 0, headers, fileSize);

    const uint64_t sectionTable = optional + optionalSize;
    if (!within(sectionTable, sections * kSectionEntry, fileSize))
        return cutShort("the section table", sectionTable, sections * kSectionEntry, fileSize);
    Fields table(static_cast<std::size_t>(sections * kSectionEntry));
    if (!table.readFrom(read, sectionTable))
        return "cannot be read";
    for (std::size_t i = 0; i < sections; ++i)
    {
        const uint64_t length = table.at(i * kSectionEntry + 16, 4); // SizeOfRawData
        const uint64_t offset = table.at(i * kSectionEntry + 20, 4); // PointerToRawData
        if (length != 0 && !within(offset, length, fileSize))
        {
            const std::string name(
                reinterpret_cast<const char*>(table.data() + i * kSectionEntry),
                strnlen(reinterpret_cast<const char*>(table.data() + i * kSectionEntry), 8));
            return cutShort(("the section \"" + name + "\"").c_str(), offset, length, fileSize);
        }
    }

    // The COFF symbol table and the string table after it, which tools that read the file use.
    if (symbolTable != 0)
    {
        const uint64_t symbolsEnd = symbolTable + symbols * kSymbolEntry;
        std::array<uint8_t, 4> stringsSize{};
        if (!within(symbolTable, symbols * kSymbolEntry + 4, fileSize) ||
            !read(symbolsEnd, stringsSize.data(), stringsSize.size()))
            return cutShort("the symbol table", symbolTable, symbols * kSymbolEntry + 4, fileSize);
        const uint64_t strings = little(stringsSize.data(), 4);
        if (!within(symbolsEnd, strings, fileSize))
            return cutShort("the string table", symbolsEnd, strings, fileSize);
    }
    return {};
}
} // namespace platform::image
