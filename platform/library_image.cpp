/*
 * Checks a shared library's file before the loader maps it. libraryFileFault opens the path, takes
 * its size from the regular-file state and hands libraryImageFault a reader over the file, which
 * runs the ELF or the PE check. Each check reads fixed header fields into Fields buffers, tests
 * every range the headers declare against the file size with within, and stops at the first fault
 * with a phrase for the user. An empty string means the file passed.
 */
#include "platform/library_image.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/readable_file.h"

namespace platform
{
namespace
{
// This processor's numbers in each form's machine field.
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr uint16_t kElfMachine = 183;   // EM_AARCH64
constexpr uint16_t kPeMachine = 0xAA64; // IMAGE_FILE_MACHINE_ARM64
#else
constexpr uint16_t kElfMachine = 62;    // EM_X86_64
constexpr uint16_t kPeMachine = 0x8664; // IMAGE_FILE_MACHINE_AMD64
#endif

// Both forms store their fields little-endian, whatever the reading machine.
uint64_t little(const uint8_t* at, std::size_t bytes)
{
    // Builds the value from the highest byte down, so bytes {0x34, 0x12} at width 2 give 0x12
    // first, then 0x1234, on any host.
    uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

// Whether `length` bytes at `offset` lie within `fileSize`, without overflow.
bool within(uint64_t offset, uint64_t length, uint64_t fileSize)
{
    // Testing offset <= fileSize first keeps fileSize - offset from wrapping; offset 100, length
    // 20 in a 110-byte file gives 20 <= 10, false.
    return offset <= fileSize && length <= fileSize - offset;
}

std::string cutShort(const char* what, uint64_t offset, uint64_t length, uint64_t fileSize)
{
    // The phrase follows the library's name; the end byte printed is offset + length.
    return std::string("is cut short: its headers place ") + what + " at bytes " + std::to_string(offset) +
           " to " + std::to_string(offset + length) + " of a file of " + std::to_string(fileSize) + " bytes";
}

// Header fields read from a buffer of known size; every read is in range by construction.
class Fields
{
public:
    explicit Fields(std::size_t size) : bytes_(size) {}
    uint8_t* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    // Does no bounds check of its own: callers keep offset + width within the buffer, with width
    // at most 8.
    uint64_t at(std::size_t offset, std::size_t width) const { return little(bytes_.data() + offset, width); }

private:
    std::vector<uint8_t> bytes_;
};

constexpr uint16_t kPnXnum = 0xFFFF;        // e_phnum: the count is in section header 0's sh_info
// Caps the program header table read here at 0x10000 * 56 = 3670016 bytes.
constexpr uint64_t kMostSegments = 0x10000; // far beyond any library's; bounds what is read
constexpr uint32_t kPtLoad = 1;

std::string elfFault(uint64_t fileSize, const ReadFileBytes& read)
{
    constexpr std::size_t kHeader = 64;       // Elf64_Ehdr
    constexpr std::size_t kSegmentEntry = 56; // Elf64_Phdr
    constexpr std::size_t kSectionEntry = 64; // Elf64_Shdr
    Fields header(kHeader);
    // Only four bytes are probed first, so a short file of another kind is named as no ELF library
    // rather than as one cut short.
    if (fileSize < 4 || !read(0, header.data(), 4) || header.at(0, 4) != 0x464C457F) // "\x7F" "ELF"
        return "is not an ELF library";
    if (fileSize < kHeader || !read(0, header.data(), kHeader))
        return cutShort("the ELF header", 0, kHeader, fileSize);
    if (header.at(4, 1) != 2 || header.at(5, 1) != 1) // ELFCLASS64, ELFDATA2LSB
        return "is not a 64-bit little-endian ELF library";
    if (header.at(18, 2) != kElfMachine)
        return "is built for another processor (ELF machine " + std::to_string(header.at(18, 2)) + ")";
    // e_phoff, e_shoff, e_phnum and e_shnum; e_phentsize (54) and e_shentsize (58) are checked
    // only for a table in use.
    const uint64_t segmentTable = header.at(32, 8);
    const uint64_t sectionTable = header.at(40, 8);
    uint64_t segments = header.at(56, 2);
    uint64_t sections = header.at(60, 2);
    if ((segments != 0 && header.at(54, 2) != kSegmentEntry) ||
        (sectionTable != 0 && header.at(58, 2) != kSectionEntry))
        return "has header entries of an unknown size";

    // Counts too large for their fields are kept in section header 0.
    if (sectionTable != 0 && (segments == kPnXnum || sections == 0))
    {
        // Section header 0 keeps the real segment count in sh_info (44) and the section count in
        // sh_size (32).
        if (!within(sectionTable, kSectionEntry, fileSize))
            return cutShort("the section header table", sectionTable, kSectionEntry, fileSize);
        Fields first(kSectionEntry);
        if (!read(sectionTable, first.data(), first.size()))
            return "cannot be read";
        if (segments == kPnXnum)
            segments = first.at(44, 4);
        if (sections == 0)
            sections = first.at(32, 8);
    }
    // Comparing the count with fileSize / 64 first keeps sections * 64 from overflowing; a
    // 6400-byte file allows at most 100 sections.
    if (sectionTable != 0 &&
        (sections > fileSize / kSectionEntry || !within(sectionTable, sections * kSectionEntry, fileSize)))
        return cutShort("the section header table", sectionTable, sections * kSectionEntry, fileSize);
    if (segments == 0)
        return "declares no segments to load";
    if (segments > kMostSegments)
        return "declares " + std::to_string(segments) + " segments";
    if (segments > fileSize / kSegmentEntry || !within(segmentTable, segments * kSegmentEntry, fileSize))
        return cutShort("the program header table", segmentTable, segments * kSegmentEntry, fileSize);

    // segments is at most 0x10000 here, so the size fits a size_t on any host.
    Fields table(static_cast<std::size_t>(segments * kSegmentEntry));
    if (!read(segmentTable, table.data(), table.size()))
        return "cannot be read";
    bool loads = false;
    // Only the file part (p_offset at 8, p_filesz at 32) is measured against the file; p_memsz may
    // run past the end, and a zero-length part is not placed anywhere.
    for (std::size_t i = 0; i < segments; ++i)
    {
        const std::size_t entry = i * kSegmentEntry;
        const uint64_t offset = table.at(entry + 8, 8);
        const uint64_t length = table.at(entry + 32, 8);
        // A table holding only non-loadable entries passes the range loop but fails after it.
        loads = loads || table.at(entry, 4) == kPtLoad;
        if (length != 0 && !within(offset, length, fileSize))
            return cutShort(table.at(entry, 4) == kPtLoad ? "a loadable segment" : "a segment", offset,
                            length, fileSize);
    }
    if (!loads)
        return "declares no segments to load";
    return {};
}

std::string peFault(uint64_t fileSize, const ReadFileBytes& read)
{
    constexpr std::size_t kDosHeader = 64;
    constexpr std::size_t kFileHeader = 24; // "PE\0\0" and the COFF file header
    constexpr std::size_t kSectionEntry = 40;
    constexpr std::size_t kSymbolEntry = 18;
    Fields dos(kDosHeader);
    // The same two-step probe as the ELF check: two bytes, then the whole 64-byte DOS header whose
    // 0x3C field gives the PE header's offset.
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
    // NumberOfSections, PointerToSymbolTable, NumberOfSymbols and SizeOfOptionalHeader from the
    // COFF file header.
    const uint64_t sections = file.at(6, 2);
    const uint64_t symbolTable = file.at(12, 4);
    const uint64_t symbols = file.at(16, 4);
    const uint64_t optionalSize = file.at(20, 2);

    // The optional header: its magic (PE32+) and the size of every header together.
    constexpr std::size_t kOptionalRead = 64;
    const uint64_t optional = peHeader + kFileHeader;
    // An optional header shorter than the 64 bytes read cannot hold the PE32+ fields used, so it
    // is refused as not 64-bit.
    if (optionalSize < kOptionalRead)
        return "is not a 64-bit PE library";
    if (!within(optional, optionalSize, fileSize))
        return cutShort("the optional header", optional, optionalSize, fileSize);
    Fields optionalHeader(kOptionalRead);
    if (!read(optional, optionalHeader.data(), optionalHeader.size()))
        return "cannot be read";
    if (optionalHeader.at(0, 2) != 0x20B)
        return "is not a 64-bit PE library";
    // Every header together must lie in the file, measured from its start.
    const uint64_t headers = optionalHeader.at(60, 4); // SizeOfHeaders
    if (!within(0, headers, fileSize))
        return cutShort("the headers", 0, headers, fileSize);

    // The section table follows the optional header at its declared size; with at most 65535
    // sections of 40 bytes the product cannot overflow.
    const uint64_t sectionTable = optional + optionalSize;
    if (!within(sectionTable, sections * kSectionEntry, fileSize))
        return cutShort("the section table", sectionTable, sections * kSectionEntry, fileSize);
    Fields table(static_cast<std::size_t>(sections * kSectionEntry));
    // The guard skips the read for zero sections, since a ReadFileBytes call is for at least one
    // byte.
    if (table.size() != 0 && !read(sectionTable, table.data(), table.size()))
        return "cannot be read";
    for (std::size_t i = 0; i < sections; ++i)
    {
        const uint64_t length = table.at(i * kSectionEntry + 16, 4); // SizeOfRawData
        const uint64_t offset = table.at(i * kSectionEntry + 20, 4); // PointerToRawData
        if (length != 0 && !within(offset, length, fileSize))
        {
            // A section name fills 8 bytes with no terminator when it is 8 long, so strnlen stops
            // there.
            const std::string name(
                reinterpret_cast<const char*>(table.data() + i * kSectionEntry),
                strnlen(reinterpret_cast<const char*>(table.data() + i * kSectionEntry), 8));
            return cutShort(("the section \"" + name + "\"").c_str(), offset, length, fileSize);
        }
    }

    // The COFF symbol table and the string table after it, which tools that read the file use.
    if (symbolTable != 0)
    {
        // Both fields are 32-bit, so the end cannot overflow; with 10 symbols at 1000 the string
        // table's size field lies at bytes 1180 to 1184.
        const uint64_t symbolsEnd = symbolTable + symbols * kSymbolEntry;
        std::array<uint8_t, 4> stringsSize{};
        if (!within(symbolTable, symbols * kSymbolEntry + 4, fileSize) ||
            !read(symbolsEnd, stringsSize.data(), stringsSize.size()))
            return cutShort("the symbol table", symbolTable, symbols * kSymbolEntry + 4, fileSize);
        const uint64_t strings = little(stringsSize.data(), 4);
        // The length read is measured from symbolsEnd, so it covers its own four-byte field.
        if (!within(symbolsEnd, strings, fileSize))
            return cutShort("the string table", symbolsEnd, strings, fileSize);
    }
    return {};
}
} // namespace

std::string libraryImageFault(LibraryForm form, uint64_t fileSize, const ReadFileBytes& read)
{
    return form == LibraryForm::elf ? elfFault(fileSize, read) : peFault(fileSize, read);
}

std::string libraryFileFault(const std::string& utf8Path)
{
    // A bare name is searched for by the system's loader, among the system's libraries; a path that
    // does not open is the loader's to name, in its own words.
    if (utf8Path.find_first_of(kOwnLibraryForm == LibraryForm::pe ? "/\\" : "/") == std::string::npos)
        return {};
    ReadableFile file(utf8Path);
    if (!file.isOpen())
        return {};
    const auto state = file.regularFileState();
    // A missing state is reported as not a regular file, so a folder or device is never read as a
    // library.
    if (!state)
        return "is not a regular file";
    // The reader counts a short read as bytes that are not there, which the checks then report as
    // a fault.
    return libraryImageFault(kOwnLibraryForm, static_cast<uint64_t>(state->size),
                             [&file](uint64_t offset, void* out, std::size_t size)
                             { return file.readAt(offset, out, size) == static_cast<int64_t>(size); });
}

} // namespace platform
