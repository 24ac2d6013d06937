// The PE form's check (platform/library_image.h). The system's loader maps each section where the
// headers say and reads the tables the data directories point at (imports, exports, relocations,
// thread-local data, exception and load configuration tables); each of those places is tested here
// against the image the sections make, from the file, before the loader sees it.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

// Each section table entry is 40 bytes: the name at 0, VirtualSize at 8, VirtualAddress at 12,
// SizeOfRawData at 16, PointerToRawData at 20 and Characteristics at 36, as layoutFault reads
// them.
constexpr std::size_t kSectionEntry = 40;
// executable() counts a section as code when either of these two flags is set.
constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnCode = 0x20;
constexpr uint64_t kMostEntries = 0x100000; // bounds every walk of a table ended by a zero entry

// Indexes into the data directory array; only these directories get a check beyond lying inside
// the image.
enum Directory
{
    kExport = 0,
    kImport = 1,
    kException = 3,
    kSecurity = 4,
    kRelocation = 5,
    kTls = 9,
    kLoadConfig = 10,
};

// Gives a directory index a name for fault messages; any index past the sixteen names gives
// "unknown".
const char* directoryName(std::size_t index)
{
    static const char* const names[] = {"export",
                                        "import",
                                        "resource",
                                        "exception",
                                        "security",
                                        "base relocation",
                                        "debug",
                                        "architecture",
                                        "global pointer",
                                        "thread-local",
                                        "load configuration",
                                        "bound import",
                                        "import address",
                                        "delay import",
                                        "runtime header",
                                        "reserved"};
    return index < std::size(names) ? names[index] : "unknown";
}

// Fault messages read as a predicate, for example "is damaged: its entry point lies outside its
// code".
std::string damaged(const std::string& what)
{
    return "is damaged: " + what;
}

struct Section
{
    std::string name;
    uint64_t address = 0;    // VirtualAddress
    uint64_t memorySize = 0; // VirtualSize, or SizeOfRawData where that is 0
    // fileSize never exceeds memorySize, so readAt never reads file bytes past what a section
    // maps; memory past fileSize is in the image but cannot be read.
    uint64_t fileSize = 0;   // the part of SizeOfRawData the loader maps
    uint64_t offset = 0;     // PointerToRawData
    uint32_t flags = 0;
};

// The image as the loader lays it out: the headers and the sections, ascending and apart.
class PeImage
{
public:
    // read_ is kept as a reference, so a PeImage must not outlive the reader it was built with.
    PeImage(const ReadFileBytes& read, uint64_t headers, uint64_t size, std::vector<Section> sections)
        : read_(read), headers_(headers), size_(size), sections_(std::move(sections))
    {
    }

    uint64_t size() const { return size_; }

    // Whether [address, address + length) lies inside the headers or one section's memory.
    bool inImage(uint64_t address, uint64_t length) const
    {
        // The headers occupy [0, headers_) in the image, at the same offsets as in the file.
        if (inside(address, length, 0, headers_))
            return true;
        return std::any_of(sections_.begin(), sections_.end(),
                           [&](const Section& s)
                           { return inside(address, length, s.address, s.memorySize); });
    }

    // True when the byte at address falls in a section flagged executable or as code; the headers
    // never count, so an entry point or callback there fails.
    bool executable(uint64_t address) const
    {
        return std::any_of(sections_.begin(), sections_.end(),
                           [&](const Section& s) {
                               return inside(address, 1, s.address, s.memorySize) &&
                                      (s.flags & (kScnExecute | kScnCode)) != 0;
                           });
    }

    // Reads `out.size()` bytes at `address` where the file gives them; false elsewhere.
    bool readAt(uint64_t address, Fields& out) const
    {
        // Header addresses equal file offsets, so they are read directly.
        if (inside(address, out.size(), 0, headers_))
            return out.readFrom(read_, address);
        // Only the file-backed part of a section is readable: an address in a section's memory but
        // past its fileSize gives false, so a table there is reported as outside the image.
        for (const Section& s : sections_)
            if (inside(address, out.size(), s.address, s.fileSize))
                return out.readFrom(read_, s.offset + (address - s.address));
        return false;
    }

    // Calls `visit(entry)` for `count` entries of `size` bytes at `address`, read a few at a time,
    // until it answers a fault or `stop` (which ends the walk without one).
    template <class Visit>
    std::string eachEntry(uint64_t address, uint64_t count, std::size_t size, const std::string& what,
                          Visit&& visit) const
    {
        // Keeps each read near 16 KiB; for example 20-byte descriptors give 16384 / 20 = 819
        // entries per chunk, and an entry larger than 16384 bytes is read one at a time.
        const uint64_t perChunk = std::max<uint64_t>(1, 16384 / size);
        for (uint64_t done = 0; done < count;)
        {
            const uint64_t n = std::min(count - done, perChunk);
            Fields chunk(static_cast<std::size_t>(n * size));
            if (!readAt(address + done * size, chunk))
            {
                // The last entries may run to the end of what the file gives: read them one by one.
                if (n == 1)
                    return damaged(what + " runs outside the image");
                // Retrying entry by entry lets visit see every entry the file gives, so a stop
                // before the unreadable one still ends the walk without a fault.
                Fields one(size);
                for (uint64_t i = 0; i < n; ++i, ++done)
                {
                    if (!readAt(address + done * size, one))
                        return damaged(what + " runs outside the image");
                    if (std::string fault = visit(FieldView(one.data())); !fault.empty())
                        return fault;
                }
                // done already moved past these n entries in the loop above.
                continue;
            }
            for (uint64_t i = 0; i < n; ++i)
                if (std::string fault = visit(FieldView(chunk.data() + i * size)); !fault.empty())
                    return fault;
            done += n;
        }
        // Empty means every entry passed; a walk that reaches count entries without a stop also
        // ends here.
        return {};
    }

private:
    const ReadFileBytes& read_;
    uint64_t headers_;
    uint64_t size_;
    std::vector<Section> sections_;
};

// The answer of a walk's visit that ends it without a fault.
const std::string& stop()
{
    // walkFault compares by value; every damaged() message starts with "is damaged:", so no fault
    // can equal this one.
    static const std::string kStop = "stop";
    return kStop;
}

// Turns the stop answer into no fault; a walk of kMostEntries entries that never meets a zero
// entry also comes out empty.
std::string walkFault(std::string fault)
{
    return fault == stop() ? std::string() : fault;
}

// Walks import descriptors to an all-zero one; for each, checks the library name, walks its lookup
// list to a zero thunk, then requires the address table at FirstThunk to hold that many thunks and
// the zero after them.
std::string importsFault(const PeImage& image, uint64_t table)
{
    // IMAGE_IMPORT_DESCRIPTOR (20 bytes): OriginalFirstThunk at 0, Name at 12, FirstThunk at 16;
    // the thunks are 8 bytes, a name's hint and name 2 bytes and more; all-zero ends each list.
    return walkFault(
        image.eachEntry(table, kMostEntries, 20, "the import table",
                        [&](FieldView descriptor)
                        {
                            const uint64_t lookup = descriptor.at(0, 4);
                            const uint64_t name = descriptor.at(12, 4);
                            const uint64_t bound = descriptor.at(16, 4);
                            if (lookup == 0 && name == 0 && bound == 0)
                                return stop();
                            if (!image.inImage(name, 1))
                                return damaged("an import names its library outside the image");
                            // With OriginalFirstThunk at 0, the names are read from FirstThunk's
                            // list itself.
                            const uint64_t thunks = lookup != 0 ? lookup : bound;
                            uint64_t count = 0;
                            std::string fault = walkFault(image.eachEntry(
                                thunks, kMostEntries, 8, "an import's list",
                                [&](FieldView thunk)
                                {
                                    const uint64_t value = thunk.at(0, 8);
                                    if (value == 0)
                                        return stop();
                                    ++count;
                                    // A set top bit marks an import by ordinal and is not checked;
                                    // otherwise the low 31 bits give the hint and name, of which 3
                                    // bytes (the 2-byte hint and one name byte) must lie inside.
                                    if ((value >> 63) == 0 && !image.inImage(value & 0x7fffffff, 3))
                                        return damaged("an import names a function outside the image");
                                    return std::string();
                                }));
                            if (!fault.empty())
                                return fault;
                            // Example: three named functions give count 3, so FirstThunk must hold
                            // (3 + 1) * 8 = 32 bytes.
                            if (!image.inImage(bound, (count + 1) * 8))
                                return damaged("an import's address table lies outside the image");
                            return std::string();
                        }));
}

// Reads the 40-byte export directory, requires its three arrays to fit in the image at their
// counts, then checks each function address, each name's address, and that each name's ordinal
// indexes the function array.
std::string exportsFault(const PeImage& image, uint64_t table)
{
    // IMAGE_EXPORT_DIRECTORY: NumberOfFunctions at 20, NumberOfNames at 24, AddressOfFunctions at
    // 28, AddressOfNames at 32, AddressOfNameOrdinals at 36.
    Fields directory(40);
    if (!image.readAt(table, directory))
        return damaged("the export directory lies outside the image");
    const uint64_t functions = directory.at(20, 4);
    const uint64_t names = directory.at(24, 4);
    if (!image.inImage(directory.at(28, 4), functions * 4) ||
        !image.inImage(directory.at(32, 4), names * 4) || !image.inImage(directory.at(36, 4), names * 2))
        return damaged("the export tables lie outside the image");
    if (std::string fault = image.eachEntry(directory.at(28, 4), functions, 4, "the export table",
                                            [&](FieldView function)
                                            {
                                                // A zero function address is a gap in the array and
                                                // passes; for any other, only its first byte is
                                                // tested.
                                                return function.at(0, 4) == 0 ||
                                                               image.inImage(function.at(0, 4), 1)
                                                           ? std::string()
                                                           : damaged("an export lies outside the image");
                                            });
        !fault.empty())
        return fault;
    if (std::string fault =
            image.eachEntry(directory.at(32, 4), names, 4, "the export table",
                            [&](FieldView name)
                            {
                                return image.inImage(name.at(0, 4), 1)
                                           ? std::string()
                                           : damaged("an export's name lies outside the image");
                            });
        !fault.empty())
        return fault;
    return image.eachEntry(directory.at(36, 4), names, 2, "the export table",
                           [&](FieldView ordinal) {
                               // The ordinal indexes AddressOfFunctions directly, with no base
                               // added, so with 5 functions only 0 to 4 pass.
                               return ordinal.at(0, 2) < functions
                                          ? std::string()
                                          : damaged("an export's name leads to no function");
                           });
}

// Walks blocks from table up to table + size, each block's size leading to the next; every entry
// must be of a kind with a known width whose write lies in the image.
std::string relocationsFault(const PeImage& image, uint64_t table, uint64_t size)
{
    // Blocks of a page's address and size (8 bytes), then 16-bit entries: a kind in the top 4
    // bits, an offset into the page below.
    for (uint64_t at = table; at < table + size;)
    {
        Fields block(8);
        // The 8-byte block header itself must fit in what is left of the directory.
        if (table + size - at < 8 || !image.readAt(at, block))
            return damaged("a base relocation block runs past its directory");
        const uint64_t page = block.at(0, 4);
        const uint64_t blockSize = block.at(4, 4);
        // Example: a block of 12 bytes holds (12 - 8) / 2 = 2 entries; an odd size, or one under
        // 8, would split an entry or the header.
        if (blockSize < 8 || blockSize % 2 != 0 || blockSize > table + size - at)
            return damaged("a base relocation block has a size of " + std::to_string(blockSize) + " bytes");
        if (std::string fault = image.eachEntry(
                at + 8, (blockSize - 8) / 2, 2, "a base relocation block",
                [&](FieldView entry)
                {
                    const uint64_t kind = entry.at(0, 2) >> 12;
                    // The low 12 bits are an offset added to the block's page address.
                    const uint64_t where = page + (entry.at(0, 2) & 0xfff);
                    // Bytes written per kind; any kind whose entry is 0 is refused, except kind 0,
                    // which passes unchecked.
                    static const uint64_t widths[16] = {0, 2, 2, 4, 0, 0, 0, 0, 0, 0, 8};
                    if (kind == 0)
                        return std::string();
                    if (widths[kind] == 0)
                        return damaged("a base relocation is of kind " + std::to_string(kind));
                    return image.inImage(where, widths[kind])
                               ? std::string()
                               : damaged("a base relocation writes outside the image");
                });
            !fault.empty())
            return fault;
        at += blockSize;
    }
    return {};
}

// The directory's fields are addresses at the preferred base, so imageBase is subtracted before
// each image test; callbacks are walked to a zero entry and each must lie in code.
std::string threadLocalFault(const PeImage& image, uint64_t table, uint64_t imageBase)
{
    // IMAGE_TLS_DIRECTORY64: the start and end of the data, the index, the callbacks, as
    // addresses at the preferred base.
    Fields directory(40);
    if (!image.readAt(table, directory))
        return damaged("the thread-local directory lies outside the image");
    // Unsigned subtraction: an address below imageBase wraps around to a very large value.
    const auto relative = [imageBase](uint64_t address) { return address - imageBase; };
    const uint64_t start = directory.at(0, 8);
    const uint64_t end = directory.at(8, 8);
    // A zero start skips the data check; otherwise [start, end) is tested, e.g. base + 0x3000 to
    // base + 0x3010 tests 16 bytes at 0x3000.
    if (start > end || (start != 0 && !image.inImage(relative(start), end - start)))
        return damaged("the thread-local data lies outside the image");
    if (directory.at(16, 8) != 0 && !image.inImage(relative(directory.at(16, 8)), 4))
        return damaged("the thread-local index lies outside the image");
    // No callback array: nothing more to check.
    if (directory.at(24, 8) == 0)
        return {};
    return walkFault(
        image.eachEntry(relative(directory.at(24, 8)), kMostEntries, 8, "the thread-local callbacks",
                        [&](FieldView callback)
                        {
                            if (callback.at(0, 8) == 0)
                                return stop();
                            return image.executable(relative(callback.at(0, 8)))
                                       ? std::string()
                                       : damaged("a thread-local callback lies outside the code");
                        }));
}

// Each 12-byte entry's function range and the start of its unwind information must lie in the
// image; a size of 36 is 3 entries, while 30 is refused.
std::string exceptionsFault(const PeImage& image, uint64_t table, uint64_t size)
{
    // RUNTIME_FUNCTION: begin, end, unwind information.
    if (size % 12 != 0)
        return damaged("the exception table holds no whole entries");
    return image.eachEntry(table, size / 12, 12, "the exception table",
                           [&](FieldView function)
                           {
                               const uint64_t begin = function.at(0, 4);
                               const uint64_t end = function.at(4, 4);
                               // The unwind field's low bit is cleared before 4 bytes there are
                               // tested; begin must not pass end.
                               return begin <= end && image.inImage(begin, end - begin) &&
                                              image.inImage(function.at(8, 4) & ~uint64_t{1}, 4)
                                          ? std::string()
                                          : damaged("an exception entry lies outside the image");
                           });
}

// The structure's own size field decides how much is read, capped at 128 bytes; the pointers at 88
// and 112 are tested only when that size covers all 8 of their bytes, and a zero pointer passes.
std::string loadConfigFault(const PeImage& image, uint64_t table, uint64_t imageBase)
{
    // IMAGE_LOAD_CONFIG_DIRECTORY64: its own size first; the security cookie's address at 88 and
    // the control flow guard's check pointer at 112, where the structure reaches them.
    Fields size(4);
    if (!image.readAt(table, size))
        return damaged("the load configuration lies outside the image");
    // Example: a size of 96 covers the field at 88 (88 + 8 = 96) but not the one at 112.
    const uint64_t length = std::min<uint64_t>(size.at(0, 4), 128);
    // The 4-byte size field is always read, even when it claims less.
    Fields directory(static_cast<std::size_t>(std::max<uint64_t>(length, 4)));
    if (!image.readAt(table, directory))
        return damaged("the load configuration lies outside the image");
    for (const std::size_t field : {std::size_t{88}, std::size_t{112}})
        if (length >= field + 8 && directory.at(field, 8) != 0 &&
            !image.inImage(directory.at(field, 8) - imageBase, 8))
            return damaged("the load configuration points outside the image");
    return {};
}

// The optional header's layout fields and the section table, then every table the loader reads.
std::string layoutFault(const ReadFileBytes& read, uint64_t fileSize, const Fields& optional,
                        uint64_t optionalSize, uint64_t sectionTableEnd, const Fields& table,
                        uint64_t characteristics)
{
    if ((characteristics & 0x2000) == 0) // IMAGE_FILE_DLL
        return "is not a library (a PE program)";
    // Offsets into the PE32+ optional header: ImageBase 24, SectionAlignment 32, FileAlignment 36,
    // SizeOfImage 56, SizeOfHeaders 60, NumberOfRvaAndSizes 108.
    const uint64_t imageBase = optional.at(24, 8);
    const uint64_t sectionAlign = optional.at(32, 4);
    const uint64_t fileAlign = optional.at(36, 4);
    const uint64_t imageSize = optional.at(56, 4);
    const uint64_t headers = optional.at(60, 4);
    const uint64_t directories = optional.at(108, 4);
    if (!isPowerOfTwo(sectionAlign) || !isPowerOfTwo(fileAlign) || fileAlign > sectionAlign)
        return damaged("its section alignment (" + std::to_string(sectionAlign) + ") or file alignment (" +
                       std::to_string(fileAlign) +
                       ") is no power of two, or the file's exceeds the sections'");
    // SizeOfHeaders must reach the end of the section table and fit inside the image.
    if (headers < sectionTableEnd || headers > imageSize)
        return damaged("its headers' size (" + std::to_string(headers) + " bytes) does not hold its headers");
    // Directories are 8 bytes each from offset 112; 16 of them need 240 bytes, which is also the
    // most peFault reads.
    if (directories > 16 || 112 + directories * 8 > optionalSize)
        return damaged("it declares " + std::to_string(directories) + " data directories");

    std::vector<Section> sections;
    // end is where the previous section's memory stops, starting at the headers, so sections must
    // ascend without overlap.
    uint64_t end = headers;
    for (std::size_t at = 0; at < table.size(); at += kSectionEntry)
    {
        Section s;
        // A name fills up to 8 bytes with no terminator when it uses all 8, hence strnlen.
        s.name.assign(reinterpret_cast<const char*>(table.data() + at),
                      strnlen(reinterpret_cast<const char*>(table.data() + at), 8));
        const uint64_t virtualSize = table.at(at + 8, 4);
        s.address = table.at(at + 12, 4);
        const uint64_t rawSize = table.at(at + 16, 4);
        s.offset = table.at(at + 20, 4);
        s.flags = static_cast<uint32_t>(table.at(at + 36, 4));
        s.memorySize = virtualSize != 0 ? virtualSize : rawSize;
        // Example: VirtualSize 0x800 with SizeOfRawData 0x1000 gives fileSize 0x800; with
        // VirtualSize 0, memorySize is taken from SizeOfRawData.
        s.fileSize = std::min(rawSize, s.memorySize);
        const std::string which = "the section \"" + s.name + "\"";
        if (s.address % sectionAlign != 0)
            return damaged(which + " is not aligned to its sections' alignment");
        if (s.address < end)
            return damaged(which + " overlaps what comes before it");
        if (!within(s.address, s.memorySize, imageSize))
            return damaged(which + " runs past the image's size");
        end = s.address + s.memorySize;
        sections.push_back(std::move(s));
    }
    const PeImage image(read, headers, imageSize, std::move(sections));
    const uint64_t entry = optional.at(16, 4);
    // An entry of 0 is accepted; any other must land in an executable section.
    if (entry != 0 && !image.executable(entry))
        return damaged("its entry point lies outside its code");

    // Directories past the declared count stay {0, 0}, so every table check below skips them.
    std::array<std::pair<uint64_t, uint64_t>, 16> directory{};
    for (std::size_t i = 0; i < directories; ++i)
    {
        directory[i] = {optional.at(112 + i * 8, 4), optional.at(116 + i * 8, 4)};
        const auto [address, size] = directory[i];
        if (size == 0)
            continue;
        // The security directory gives a place in the file, not in the image.
        if (i == kSecurity ? !within(address, size, fileSize) : !image.inImage(address, size))
            return damaged(std::string("its ") + directoryName(i) + " directory lies outside the image");
    }
    // Each table check runs only for a directory with a nonzero size; the first fault ends the
    // chain.
    if (directory[kImport].second != 0)
        if (std::string fault = importsFault(image, directory[kImport].first); !fault.empty())
            return fault;
    if (directory[kExport].second != 0)
        if (std::string fault = exportsFault(image, directory[kExport].first); !fault.empty())
            return fault;
    if (directory[kRelocation].second != 0)
        if (std::string fault =
                relocationsFault(image, directory[kRelocation].first, directory[kRelocation].second);
            !fault.empty())
            return fault;
    if (directory[kTls].second != 0)
        if (std::string fault = threadLocalFault(image, directory[kTls].first, imageBase); !fault.empty())
            return fault;
    if (directory[kException].second != 0)
        if (std::string fault =
                exceptionsFault(image, directory[kException].first, directory[kException].second);
            !fault.empty())
            return fault;
    if (directory[kLoadConfig].second != 0)
        return loadConfigFault(image, directory[kLoadConfig].first, imageBase);
    return {};
}
} // namespace

// Reads, in order, the DOS header, PE signature and file header, optional header, section table,
// and the COFF symbol and string tables, checking that each fits in the file before reading it,
// then passes the parsed headers to layoutFault.
std::string peFault(uint64_t fileSize, const ReadFileBytes& read)
{
    constexpr std::size_t kDosHeader = 64;
    constexpr std::size_t kFileHeader = 24; // "PE\0\0" and the COFF file header
    constexpr std::size_t kSymbolEntry = 18;
    Fields dos(kDosHeader);
    // Reading just two bytes first reports a short file without "MZ" as not PE rather than as cut
    // short.
    if (fileSize < 2 || !read(0, dos.data(), 2) || dos.at(0, 2) != 0x5A4D) // "MZ"
        return "is not a PE library";
    if (fileSize < kDosHeader || !read(0, dos.data(), kDosHeader))
        return cutShort("the DOS header", 0, kDosHeader, fileSize);
    // The DOS header's field at 0x3C gives the offset of the PE signature.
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
    // File header fields: section count at 6, symbol table offset at 12, symbol count at 16,
    // optional header size at 20.
    const uint64_t sections = file.at(6, 2);
    const uint64_t symbolTable = file.at(12, 4);
    const uint64_t symbols = file.at(16, 4);
    const uint64_t optionalSize = file.at(20, 2);

    // The optional header: its magic (PE32+), the layout fields and the data directories.
    constexpr std::size_t kOptionalRead = 112;
    const uint64_t optional = peHeader + kFileHeader;
    // Under 112 bytes cannot hold the fields layoutFault reads, up to the directory count at 108.
    if (optionalSize < kOptionalRead)
        return "is not a 64-bit PE library";
    if (!within(optional, optionalSize, fileSize))
        return cutShort("the optional header", optional, optionalSize, fileSize);
    // At most 240 bytes: the 112 fixed bytes and sixteen directories.
    Fields optionalHeader(static_cast<std::size_t>(std::min<uint64_t>(optionalSize, 112 + 16 * 8)));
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
    // Each section's raw data must lie in the file; a zero SizeOfRawData means no file bytes and
    // passes.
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
        // Symbols are 18 bytes and the string table's 4-byte size follows the last; e.g. 10
        // symbols at 0x1000 put it at 0x1000 + 180 = 0x10B4.
        const uint64_t symbolsEnd = symbolTable + symbols * kSymbolEntry;
        std::array<uint8_t, 4> stringsSize{};
        if (!within(symbolTable, symbols * kSymbolEntry + 4, fileSize) ||
            !read(symbolsEnd, stringsSize.data(), stringsSize.size()))
            return cutShort("the symbol table", symbolTable, symbols * kSymbolEntry + 4, fileSize);
        const uint64_t strings = little(stringsSize.data(), 4);
        if (!within(symbolsEnd, strings, fileSize))
            return cutShort("the string table", symbolsEnd, strings, fileSize);
    }
    // Characteristics sit at offset 22 of the file header.
    return layoutFault(read, fileSize, optionalHeader, optionalSize, sectionTable + sections * kSectionEntry,
                       table, file.at(22, 2));
}
} // namespace platform::image
