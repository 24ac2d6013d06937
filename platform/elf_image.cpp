// The ELF form's check (platform/library_image.h). The system's loader trusts the program headers
// and the dynamic entries: it maps the segments where they say, reads the tables they point at and
// writes where the relocations say, with no test of its own. Every one of those places is tested
// here against the ranges the loadable segments give, from the file, before the loader sees it.

#include <algorithm>
#include <map>
#include <vector>

#include "platform/library_image_reading.h"

namespace platform::image
{
namespace
{
// This processor's number in the machine field. Both use only relocations with addends.
#if defined(__aarch64__)
constexpr uint16_t kElfMachine = 183; // EM_AARCH64
#else
// The number the header's machine field must hold on this build; the other branch's value is used
// on aarch64, this one on every other build.
constexpr uint16_t kElfMachine = 62; // EM_X86_64
#endif

// When the header's segment count holds this value, the real count is read from section header 0
// before anything else uses it.
constexpr uint16_t kPnXnum = 0xFFFF;        // e_phnum: the count is in section header 0's sh_info
constexpr uint64_t kMostSegments = 0x10000; // far beyond any library's; bounds what is read
// Rounding each loadable segment's end up to this size gives the last byte the loader maps for it;
// page offsets must also agree with file offsets modulo this size.
constexpr uint64_t kSmallestPage = 4096;    // the loader maps whole pages of at least this size

// Program header type and flag values from the ELF standard; only these three types get checks of
// their own.
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
constexpr uint32_t kPtTls = 7;
constexpr uint32_t kPfExecute = 1;
constexpr uint32_t kPfWrite = 2;

// Dynamic entry tags the loader reads.
enum Tag : uint64_t
{
    kDtNull = 0,
    kDtNeeded = 1,
    kDtPltRelSz = 2,
    kDtPltGot = 3,
    kDtHash = 4,
    kDtStrTab = 5,
    kDtSymTab = 6,
    kDtRela = 7,
    kDtRelaSz = 8,
    kDtRelaEnt = 9,
    kDtStrSz = 10,
    kDtSymEnt = 11,
    kDtInit = 12,
    kDtFini = 13,
    kDtSoName = 14,
    kDtRPath = 15,
    kDtRel = 17,
    kDtPltRel = 20,
    kDtTextRel = 22,
    kDtJmpRel = 23,
    kDtInitArray = 25,
    kDtFiniArray = 26,
    kDtInitArraySz = 27,
    kDtFiniArraySz = 28,
    kDtRunPath = 29,
    kDtFlags = 30,
    kDtPreinitArray = 32,
    kDtPreinitArraySz = 33,
    kDtSymTabShndx = 34,
    kDtRelrSz = 35,
    kDtRelr = 36,
    kDtRelrEnt = 37,
    kDtGnuHash = 0x6ffffef5,
    kDtTlsDescPlt = 0x6ffffef6,
    kDtTlsDescGot = 0x6ffffef7,
    kDtConfig = 0x6ffffefa,
    kDtDepAudit = 0x6ffffefb,
    kDtAudit = 0x6ffffefc,
    kDtVerSym = 0x6ffffff0,
    kDtVerDef = 0x6ffffffc,
    kDtVerNeed = 0x6ffffffe,
    kDtAuxiliary = 0x7ffffffd,
    kDtFilter = 0x7fffffff,
};
// A DT_FLAGS bit: when set, as when DT_TEXTREL is present, relocations may write into any mapped
// page, not only writable ones.
constexpr uint64_t kDfTextRel = 4;
constexpr std::size_t kSymbolEntry = 24; // Elf64_Sym
constexpr std::size_t kRelaEntry = 24;   // Elf64_Rela
// Bounds every version record chain walk, so a cycle of next offsets ends with a fault instead of
// looping.
constexpr uint64_t kMostVersions = 0x10000;

// One Elf64_Phdr as elfFault reads it: p_paddr is skipped, and fileSize is how much of memorySize
// comes from the file, the rest being zero-filled.
struct Segment
{
    uint32_t type = 0;
    uint32_t flags = 0;
    uint64_t offset = 0;
    uint64_t address = 0;
    uint64_t fileSize = 0;
    uint64_t memorySize = 0;
    uint64_t align = 0;
};

// Messages read as continuing a sentence about the library, as in "is damaged: it has no dynamic
// segment"; faults that are not damage, such as "cannot be read", carry no prefix.
std::string damaged(const std::string& what)
{
    return "is damaged: " + what;
}

// Builds the digits from the lowest nibble up, inserting each at the front; the do-while yields
// "0x0" for zero, and 0x1f0 gives 0, f, 1 in turn and so "0x1f0".
std::string hex(uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do
    {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// Names a program header type for fault messages; unknown types are shown by their number in hex.
std::string segmentName(uint32_t type)
{
    switch (type)
    {
    case kPtLoad:
        return "a loadable segment";
    case kPtDynamic:
        return "the dynamic segment";
    case kPtTls:
        return "the thread-local segment";
    default:
        return "a segment of type " + hex(type);
    }
}

// Tags missing from this table appear as "tag 0x..." in messages, so every tag is still readable
// in a fault.
std::string tagName(uint64_t tag)
{
    static const std::map<uint64_t, const char*> names = {
        {kDtNeeded, "DT_NEEDED"},
        {kDtPltRelSz, "DT_PLTRELSZ"},
        {kDtPltGot, "DT_PLTGOT"},
        {kDtHash, "DT_HASH"},
        {kDtStrTab, "DT_STRTAB"},
        {kDtSymTab, "DT_SYMTAB"},
        {kDtRela, "DT_RELA"},
        {kDtRelaSz, "DT_RELASZ"},
        {kDtRelaEnt, "DT_RELAENT"},
        {kDtStrSz, "DT_STRSZ"},
        {kDtSymEnt, "DT_SYMENT"},
        {kDtInit, "DT_INIT"},
        {kDtFini, "DT_FINI"},
        {kDtSoName, "DT_SONAME"},
        {kDtRPath, "DT_RPATH"},
        {kDtRel, "DT_REL"},
        {kDtPltRel, "DT_PLTREL"},
        {kDtJmpRel, "DT_JMPREL"},
        {kDtInitArray, "DT_INIT_ARRAY"},
        {kDtFiniArray, "DT_FINI_ARRAY"},
        {kDtRunPath, "DT_RUNPATH"},
        {kDtPreinitArray, "DT_PREINIT_ARRAY"},
        {kDtSymTabShndx, "DT_SYMTAB_SHNDX"},
        {kDtRelr, "DT_RELR"},
        {kDtRelrSz, "DT_RELRSZ"},
        {kDtRelrEnt, "DT_RELRENT"},
        {kDtGnuHash, "DT_GNU_HASH"},
        {kDtTlsDescPlt, "DT_TLSDESC_PLT"},
        {kDtTlsDescGot, "DT_TLSDESC_GOT"},
        {kDtConfig, "DT_CONFIG"},
        {kDtDepAudit, "DT_DEPAUDIT"},
        {kDtAudit, "DT_AUDIT"},
        {kDtVerSym, "DT_VERSYM"},
        {kDtVerDef, "DT_VERDEF"},
        {kDtVerNeed, "DT_VERNEED"},
        {kDtAuxiliary, "DT_AUXILIARY"},
        {kDtFilter, "DT_FILTER"},
    };
    // The map is built once on first call; the lookup falls back to the hex form for any tag not
    // listed.
    const auto found = names.find(tag);
    return found != names.end() ? found->second : "tag " + hex(tag);
}

// The library as the loader will lay it out: its loadable segments, ascending and apart.
class Image
{
public:
    // Only the reference to `read` is kept, so the reader must outlive the Image; elfFault builds
    // and uses it within one call.
    Image(const ReadFileBytes& read, std::vector<Segment> loads) : read_(read), loads_(std::move(loads))
    {
        // The mapping runs to the end of the segment's last page.
        for (const Segment& load : loads_)
        {
            // Bytes from the segment's end to its page's end. Example: address 0x1000 and
            // memorySize 0x1234 end at 0x2234, 0x234 into a page, so tail is 0xdcc and the mapping
            // covers 0x2000 bytes; an end already on a page boundary gives 0 through the outer
            // modulo.
            const uint64_t tail =
                (kSmallestPage - (load.address + load.memorySize) % kSmallestPage) % kSmallestPage;
            // When within() rejects the rounded length against the room above the address, the
            // segment's own size is kept instead of the rounded one.
            const bool fits = within(load.memorySize, tail, UINT64_MAX - load.address);
            mapped_.push_back({load.address, fits ? load.memorySize + tail : load.memorySize,
                               (load.flags & kPfWrite) != 0});
        }
    }

    // The loadable segment whose bytes from the file hold [address, address + length), or null:
    // where the loader reads a table, which the linker always places there.
    const Segment* fromFile(uint64_t address, uint64_t length) const
    {
        // segmentsFault keeps the loads ascending and apart, and fileSize never exceeds
        // memorySize, so at most one of them can hold a given range.
        for (const Segment& load : loads_)
            if (inside(address, length, load.address, load.fileSize))
                return &load;
        return nullptr;
    }

    // Whether [address, address + length) lies in the pages the loader maps for one loadable
    // segment, writable unless `anyLoad`: where the loader writes a relocation.
    bool writable(uint64_t address, uint64_t length, bool anyLoad) const
    {
        // Writes are allowed up to the end of the last mapped page, which may pass the segment's
        // memorySize, because the loader maps that whole page with the segment's protection.
        for (const Mapped& m : mapped_)
            if ((anyLoad || m.writable) && inside(address, length, m.start, m.size))
                return true;
        return false;
    }

    // Only the one byte at the address is tested: it must lie in the file bytes of a loadable
    // segment flagged executable.
    bool executable(uint64_t address) const
    {
        const Segment* load = fromFile(address, 1);
        return load != nullptr && (load->flags & kPfExecute) != 0;
    }

    // Reads `out.size()` bytes at `address`, which fromFile() holds.
    bool readAt(uint64_t address, Fields& out) const
    {
        const Segment* load = fromFile(address, out.size());
        // The file offset keeps the address's place within the segment. Example: a segment at
        // 0x201000 with offset 0x1000 puts address 0x201240 at file offset 0x1240.
        return load != nullptr && out.readFrom(read_, load->offset + (address - load->address));
    }

    // Calls `visit(entry)` for each of `count` entries of `size` bytes at `address`, which fromFile()
    // holds, read a few at a time; the first fault it answers ends the walk.
    template <class Visit>
    std::string eachEntry(uint64_t address, uint64_t count, std::size_t size, Visit&& visit) const
    {
        // Bounds the memory per read; 24-byte entries go 682 to a chunk and 4-byte ones 4096.
        constexpr uint64_t kChunk = 16384;
        // An entry larger than the chunk is still read, one at a time.
        const uint64_t perChunk = std::max<uint64_t>(1, kChunk / size);
        for (uint64_t done = 0; done < count;)
        {
            const uint64_t n = std::min(count - done, perChunk);
            Fields chunk(static_cast<std::size_t>(n * size));
            // Out-of-range reads and failed reads both end the walk as "cannot be read"; callers
            // that want a damage message test the range with fromFile() first.
            if (!readAt(address + done * size, chunk))
                return "cannot be read";
            for (uint64_t i = 0; i < n; ++i)
                if (std::string fault = visit(FieldView(chunk.data() + i * size)); !fault.empty())
                    return fault;
            // A visitor may stop the walk with any non-empty string; symbolCount relies on that to
            // end the GNU chain at its marked entry.
            done += n;
        }
        return {};
    }

private:
    // A loadable segment's range rounded up to its page end, with whether the loader maps it
    // writable.
    struct Mapped
    {
        uint64_t start;
        uint64_t size;
        bool writable;
    };

    // Held by reference, see the constructor.
    const ReadFileBytes& read_;
    std::vector<Segment> loads_;
    std::vector<Mapped> mapped_;
};

// The dynamic entries, the last of each tag as the loader keeps them, and every string offset.
struct Dynamic
{
    // Each tag maps to its last value, as readDynamic overwrites earlier entries with the same
    // tag.
    std::map<uint64_t, uint64_t> values;
    // Every occurrence is kept, not just the last, so dynamicFault can test each offset against
    // the string table's size.
    std::vector<std::pair<uint64_t, uint64_t>> strings; // tag, offset into the string table

    // operator[] answers 0 for an absent tag, so tests on values such as DT_RELAENT fail when the
    // tag is missing; use has() where absence must be told apart from 0.
    bool has(uint64_t tag) const { return values.count(tag) != 0; }
    uint64_t operator[](uint64_t tag) const
    {
        const auto found = values.find(tag);
        return found != values.end() ? found->second : 0;
    }
};

// Builds the message for a table whose range lies outside the file bytes of every loadable
// segment.
std::string outside(uint64_t tag, uint64_t address, uint64_t length)
{
    return damaged("its dynamic entry " + tagName(tag) + " places " + std::to_string(length) + " bytes at " +
                   hex(address) + ", outside its loadable segments");
}

// A table of `length` bytes that the loader reads at the address of `tag`.
std::string tableFault(const Image& image, const Dynamic& dynamic, uint64_t tag, uint64_t length)
{
    if (!dynamic.has(tag) || image.fromFile(dynamic[tag], length))
        return {};
    return outside(tag, dynamic[tag], length);
}

// A table given by an address and a size in bytes of whole entries of `entrySize`.
std::string sizedTableFault(const Image& image, const Dynamic& dynamic, uint64_t tag, uint64_t sizeTag,
                            uint64_t entrySize)
{
    // A size without its table passes only when it is zero. Example: DT_RELASZ of 48 with 24-byte
    // entries is two entries, while 50 is refused before the range is tested.
    if (!dynamic.has(tag))
        return dynamic.has(sizeTag) && dynamic[sizeTag] != 0
                   ? damaged("it gives " + tagName(sizeTag) + " without " + tagName(tag))
                   : std::string();
    if (!dynamic.has(sizeTag))
        return damaged("it gives " + tagName(tag) + " without its size");
    if (dynamic[sizeTag] % entrySize != 0)
        return damaged("its dynamic entry " + tagName(tag) + " has a size of " +
                       std::to_string(dynamic[sizeTag]) + " bytes, not whole entries of " +
                       std::to_string(entrySize));
    return tableFault(image, dynamic, tag, dynamic[sizeTag]);
}

// The count of dynamic symbols that the hash tables reach, or a fault. Symbols that no hash table
// reaches (those only relocations name) may follow them.
std::string symbolCount(const Image& image, const Dynamic& dynamic, uint64_t& count)
{
    // Reset first so a fault never leaves a stale count.
    count = 0;
    if (!dynamic.has(kDtHash) && !dynamic.has(kDtGnuHash))
        return damaged("it has no symbol hash table");
    if (dynamic.has(kDtHash))
    {
        // The SysV hash table starts with two 32-bit words, nbucket then nchain.
        Fields sizes(8);
        if (!image.readAt(dynamic[kDtHash], sizes))
            return outside(kDtHash, dynamic[kDtHash], 8);
        const uint64_t buckets = sizes.at(0, 4);
        const uint64_t chains = sizes.at(4, 4);
        // With no buckets the loader's lookup would divide by zero.
        if (buckets == 0)
            return damaged("its hash table has no buckets");
        // The buckets and then the chains follow the 8-byte header, each a 32-bit symbol index.
        if (!image.fromFile(dynamic[kDtHash] + 8, (buckets + chains) * 4))
            return outside(kDtHash, dynamic[kDtHash], 8 + (buckets + chains) * 4);
        if (std::string fault = image.eachEntry(dynamic[kDtHash] + 8, buckets + chains, 4,
                                                [chains](FieldView entry)
                                                {
                                                    // Every bucket and chain value is a symbol index and
                                                    // must be below nchain.
                                                    return entry.at(0, 4) < chains
                                                               ? std::string()
                                                               : damaged("its hash table names a symbol "
                                                                         "past its own count");
                                                });
            !fault.empty())
            return fault;
        // nchain equals the number of symbols this table covers.
        count = chains;
    }
    if (dynamic.has(kDtGnuHash))
    {
        // GNU header words: bucket count, index of the first hashed symbol, filter word count and
        // filter shift.
        const uint64_t table = dynamic[kDtGnuHash];
        Fields header(16);
        if (!image.readAt(table, header))
            return outside(kDtGnuHash, table, 16);
        const uint64_t buckets = header.at(0, 4);
        const uint64_t first = header.at(4, 4);
        const uint64_t bloomWords = header.at(8, 4);
        // The filter word count must be a power of two and the shift below 64, the width of one
        // filter word.
        if (buckets == 0 || !isPowerOfTwo(bloomWords) || header.at(12, 4) >= 64)
            return damaged("its GNU hash table has " + std::to_string(buckets) + " buckets, " +
                           std::to_string(bloomWords) + " filter words and a shift of " +
                           std::to_string(header.at(12, 4)));
        // The 8-byte filter words sit between the 16-byte header and the buckets.
        const uint64_t bucketTable = table + 16 + bloomWords * 8;
        if (!image.fromFile(table, 16 + bloomWords * 8 + buckets * 4))
            return outside(kDtGnuHash, table, 16 + bloomWords * 8 + buckets * 4);
        // The highest symbol any bucket starts at; a bucket of 0 is empty and does not count.
        uint64_t last = 0;
        if (std::string fault = image.eachEntry(bucketTable, buckets, 4,
                                                [&](FieldView entry)
                                                {
                                                    const uint64_t symbol = entry.at(0, 4);
                                                    last = std::max(last, symbol);
                                                    // A non-empty bucket must name a symbol at or above
                                                    // the first hashed one, as its chain entry lies at
                                                    // index symbol minus first.
                                                    return symbol == 0 || symbol >= first
                                                               ? std::string()
                                                               : damaged("its GNU hash table names a "
                                                                         "symbol below its chains");
                                                });
            !fault.empty())
            return fault;
        // The chain of the last bucket ends the table: its last entry, marked, is the last symbol.
        uint64_t symbols = first;
        // With every bucket empty only the symbols below `first` exist.
        if (last != 0)
        {
            const uint64_t chains = bucketTable + buckets * 4;
            // The chain entry for symbol `last` sits (last - first) words into the chain array.
            const Segment* load = image.fromFile(chains + (last - first) * 4, 4);
            if (load == nullptr)
                return outside(kDtGnuHash, table, chains + (last - first) * 4 + 4 - table);
            // The walk may run only to the end of the file bytes of the segment holding that
            // entry, counted in 4-byte words.
            const uint64_t room = (load->address + load->fileSize - (chains + (last - first) * 4)) / 4;
            // The walk stops at the marked entry by answering this word, which no fault is.
            static const std::string kEnd = "end";
            uint64_t walked = 0;
            const std::string fault =
                image.eachEntry(chains + (last - first) * 4, room, 4,
                                [&](FieldView entry)
                                {
                                    // Counts the marked entry too. Example: first 5, last 9 and
                                    // the third entry marked give walked 3 and so 12 symbols,
                                    // indexes 9 to 11 ending the table.
                                    ++walked;
                                    return (entry.at(0, 4) & 1) != 0 ? kEnd : std::string();
                                });
            // An empty answer means the walk used all the room without meeting a marked entry.
            if (fault != kEnd)
                return fault.empty() ? damaged("its GNU hash table's last chain has no end") : fault;
            symbols = last + walked;
        }
        // With both tables present the larger count is kept.
        count = std::max(count, symbols);
    }
    return {};
}

// The version definitions and needs: chains of records the loader walks to their ends, and the
// highest version index they give.
std::string versionsFault(const Image& image, const Dynamic& dynamic, uint64_t& highest)
{
    // Reset first so a fault never leaves a stale value.
    highest = 0;
    // String offsets in version records are tested against DT_STRSZ, which is 0 when absent.
    const uint64_t strings = dynamic[kDtStrSz];
    // A chain of records of `size` bytes, each linked to the next by the 32-bit field at `next`.
    const auto walk = [&](uint64_t tag, uint64_t start, std::size_t size, std::size_t next, auto&& visit)
    {
        // The first record sits at the dynamic entry's address; each next offset is relative to
        // the record that holds it.
        uint64_t at = start;
        for (uint64_t steps = 0; steps < kMostVersions; ++steps)
        {
            Fields record(size);
            if (!image.readAt(at, record))
                return outside(tag, at, size);
            if (std::string fault = visit(at, record); !fault.empty())
                return fault;
            // A next offset of 0 ends the chain.
            if (record.at(next, 4) == 0)
                return std::string();
            at += record.at(next, 4);
        }
        // Reached after kMostVersions records, as by a chain that loops.
        return damaged("its dynamic entry " + tagName(tag) + " starts a chain of records without end");
    };
    const auto name = [&](uint64_t tag, uint64_t offset)
    {
        // Only the offset's range is tested; that the last byte of the string table is zero is
        // tested separately in dynamicFault.
        return offset < strings
                   ? std::string()
                   : damaged("its dynamic entry " + tagName(tag) + " names a string past its string table");
    };
    if (dynamic.has(kDtVerDef))
    {
        // Elf64_Verdef (20 bytes: vd_ndx at 4, vd_cnt at 6, vd_aux at 12, vd_next at 16) and its
        // Elf64_Verdaux (8 bytes: vda_name at 0, vda_next at 4).
        if (std::string fault = walk(kDtVerDef, dynamic[kDtVerDef], 20, 16,
                                     [&](uint64_t at, const Fields& definition)
                                     {
                                         // The low 15 bits are the version index; the high bit is
                                         // a flag and is masked off.
                                         highest = std::max(highest, definition.at(4, 2) & 0x7fff);
                                         // A definition with no auxiliary records has no names to
                                         // test.
                                         if (definition.at(6, 2) == 0)
                                             return std::string();
                                         return walk(kDtVerDef, at + definition.at(12, 4), 8, 4,
                                                     [&](uint64_t, const Fields& aux)
                                                     { return name(kDtVerDef, aux.at(0, 4)); });
                                     });
            !fault.empty())
            return fault;
    }
    // Needed versions hold the indexes symbols may carry too, so they also raise `highest`.
    if (dynamic.has(kDtVerNeed))
    {
        // Elf64_Verneed (16 bytes: vn_cnt at 2, vn_file at 4, vn_aux at 8, vn_next at 12) and its
        // Elf64_Vernaux (16 bytes: vna_other at 6, vna_name at 8, vna_next at 12).
        if (std::string fault = walk(kDtVerNeed, dynamic[kDtVerNeed], 16, 12,
                                     [&](uint64_t at, const Fields& need)
                                     {
                                         // The file name of each needed library must lie inside
                                         // the string table.
                                         if (std::string bad = name(kDtVerNeed, need.at(4, 4)); !bad.empty())
                                             return bad;
                                         if (need.at(2, 2) == 0)
                                             return std::string();
                                         return walk(kDtVerNeed, at + need.at(8, 4), 16, 12,
                                                     [&](uint64_t, const Fields& aux)
                                                     {
                                                         // vna_other is the index that symbols requiring this
                                                         // version carry.
                                                         highest = std::max(highest, aux.at(6, 2) & 0x7fff);
                                                         return name(kDtVerNeed, aux.at(8, 4));
                                                     });
                                     });
            !fault.empty())
            return fault;
    }
    return {};
}

// The relocations: each writes at most 8 bytes into a page the loader maps writable (any mapped
// page when the library asks for text relocations). `symbols` becomes one past the highest symbol
// they name.
std::string relocationsFault(const Image& image, const Dynamic& dynamic, uint64_t& symbols)
{
    // Either form of the text-relocation request lets relocations write into read-only mapped
    // pages.
    const bool anyLoad = dynamic.has(kDtTextRel) || (dynamic[kDtFlags] & kDfTextRel) != 0;
    const auto entry = [&](uint64_t tag)
    {
        // `tag` is copied because entry's parameter ends when entry returns; the other names refer
        // to relocationsFault's locals, which outlive every walk.
        return [&, tag](FieldView relocation)
        {
            // r_info: the symbol index in the high 32 bits, the relocation type in the low 32.
            const uint64_t info = relocation.at(8, 8);
            if ((info & 0xffffffff) == 0) // R_*_NONE writes nothing
                return std::string();
            // Raises the symbol count so the symbol table's range later covers symbols no hash
            // table reaches.
            symbols = std::max(symbols, (info >> 32) + 1);
            if (!image.writable(relocation.at(0, 8), 8, anyLoad))
                return damaged("a relocation of " + tagName(tag) + " writes at " + hex(relocation.at(0, 8)) +
                               ", outside its writable segments");
            return std::string();
        };
    };
    if (dynamic.has(kDtRela))
    {
        // An absent DT_RELAENT reads as 0 and is refused too.
        if (dynamic[kDtRelaEnt] != kRelaEntry)
            return damaged("its relocations have entries of " + std::to_string(dynamic[kDtRelaEnt]) +
                           " bytes");
        // sizedTableFault has already required whole entries inside a loadable segment's file
        // bytes.
        if (std::string fault = image.eachEntry(dynamic[kDtRela], dynamic[kDtRelaSz] / kRelaEntry, kRelaEntry,
                                                entry(kDtRela));
            !fault.empty())
            return fault;
    }
    if (dynamic.has(kDtJmpRel))
    {
        // The procedure linkage relocations must also be the kind with addends; an absent
        // DT_PLTREL reads as 0 and is refused.
        if (dynamic[kDtPltRel] != kDtRela)
            return damaged("its procedure linkage relocations are of kind " +
                           std::to_string(dynamic[kDtPltRel]));
        if (std::string fault = image.eachEntry(dynamic[kDtJmpRel], dynamic[kDtPltRelSz] / kRelaEntry,
                                                kRelaEntry, entry(kDtJmpRel));
            !fault.empty())
            return fault;
    }
    if (dynamic.has(kDtRelr))
    {
        // Relative relocations packed as an address followed by bitmaps of the 63 words after it.
        if (dynamic[kDtRelrEnt] != 8)
            return damaged("its packed relocations have entries of " + std::to_string(dynamic[kDtRelrEnt]) +
                           " bytes");
        // The next address a bitmap word covers, set by each address word.
        uint64_t next = 0;
        bool started = false;
        return image.eachEntry(dynamic[kDtRelr], dynamic[kDtRelrSz] / 8, 8,
                               [&](FieldView word)
                               {
                                   uint64_t value = word.at(0, 8);
                                   const auto write = [&](uint64_t at)
                                   {
                                       return image.writable(at, 8, anyLoad)
                                                  ? std::string()
                                                  : damaged("a packed relocation writes at " + hex(at) +
                                                            ", outside its writable segments");
                                   };
                                   // An even word is an address: it is written, and the bitmap
                                   // after it starts at the following word.
                                   if ((value & 1) == 0)
                                   {
                                       started = true;
                                       next = value + 8;
                                       return write(value);
                                   }
                                   if (!started)
                                       return damaged("its packed relocations start without an address");
                                   // Each set bit n of the bitmap, counting from the bit above the
                                   // marker, writes at next + 8n. Example: next 0x2008 and word 5
                                   // write at 0x2010, then next moves on 63 words to 0x2200.
                                   for (uint64_t bit = 0; (value >>= 1) != 0; ++bit)
                                       if ((value & 1) != 0)
                                           if (std::string fault = write(next + bit * 8); !fault.empty())
                                               return fault;
                                   next += 63 * 8;
                                   return std::string();
                               });
    }
    // Without packed relocations nothing more is tested.
    return {};
}

// Checks run in this order because each later one relies on earlier answers: string table, sized
// tables, entry points, symbol count, then the symbol and version tables the count bounds.
std::string dynamicFault(const Image& image, const Dynamic& dynamic)
{
    for (const uint64_t tag : {kDtStrTab, kDtSymTab})
        if (!dynamic.has(tag))
            return damaged("it gives no " + tagName(tag));
    // An absent DT_SYMENT passes; a present one must give the 24-byte Elf64_Sym.
    if (dynamic.has(kDtSymEnt) && dynamic[kDtSymEnt] != kSymbolEntry)
        return damaged("its symbols have entries of " + std::to_string(dynamic[kDtSymEnt]) + " bytes");
    if (dynamic.has(kDtRel))
        return damaged("it has relocations without addends, which this processor does not use");

    // The string table, whose last byte ends every string within it.
    const uint64_t strings = dynamic[kDtStrSz];
    // An empty table would make every string offset past its end.
    if (strings == 0)
        return damaged("its string table is empty");
    if (std::string fault = tableFault(image, dynamic, kDtStrTab, strings); !fault.empty())
        return fault;
    Fields lastByte(1);
    // With the last byte zero, any string that starts inside the table ends inside it.
    if (!image.readAt(dynamic[kDtStrTab] + strings - 1, lastByte) || lastByte.at(0, 1) != 0)
        return damaged("its string table does not end its last string");
    for (const auto& [tag, offset] : dynamic.strings)
        if (offset >= strings)
            return damaged("its dynamic entry " + tagName(tag) + " names a string past its string table");

    // Tables of whole entries, and addresses the loader calls or reads.
    for (const auto& [tag, sizeTag, entrySize] :
         {std::tuple{kDtRela, kDtRelaSz, uint64_t{kRelaEntry}},
          std::tuple{kDtJmpRel, kDtPltRelSz, uint64_t{kRelaEntry}},
          std::tuple{kDtRelr, kDtRelrSz, uint64_t{8}}, std::tuple{kDtInitArray, kDtInitArraySz, uint64_t{8}},
          std::tuple{kDtFiniArray, kDtFiniArraySz, uint64_t{8}},
          std::tuple{kDtPreinitArray, kDtPreinitArraySz, uint64_t{8}}})
        if (std::string fault = sizedTableFault(image, dynamic, tag, sizeTag, entrySize); !fault.empty())
            return fault;
    // DT_INIT and DT_FINI are called by the loader, so each must land in file bytes of an
    // executable loadable segment.
    for (const uint64_t tag : {kDtInit, kDtFini})
        if (dynamic.has(tag) && !image.executable(dynamic[tag]))
            return damaged("its dynamic entry " + tagName(tag) + " points at " + hex(dynamic[tag]) +
                           ", outside its code");
    // Fixed-length tables: the procedure linkage table's three 8-byte words, one 8-byte slot, one
    // byte of code and one 4-byte index entry.
    for (const auto& [tag, length] :
         {std::pair{kDtPltGot, uint64_t{24}}, std::pair{kDtTlsDescGot, uint64_t{8}},
          std::pair{kDtTlsDescPlt, uint64_t{1}}, std::pair{kDtSymTabShndx, uint64_t{4}}})
        if (std::string fault = tableFault(image, dynamic, tag, length); !fault.empty())
            return fault;

    // The symbols the hash tables and the relocations reach, their names and versions.
    uint64_t symbols = 0;
    // Relocations run after the hash tables so the count covers the higher of the two.
    if (std::string fault = symbolCount(image, dynamic, symbols); !fault.empty())
        return fault;
    if (std::string fault = relocationsFault(image, dynamic, symbols); !fault.empty())
        return fault;
    // The symbol table must cover every symbol counted so far, 24 bytes each.
    if (std::string fault = tableFault(image, dynamic, kDtSymTab, symbols * kSymbolEntry); !fault.empty())
        return fault;
    if (std::string fault =
            image.eachEntry(dynamic[kDtSymTab], symbols, kSymbolEntry,
                            [strings](FieldView symbol)
                            {
                                // st_name, the first 4 bytes, is an offset into the string table.
                                return symbol.at(0, 4) < strings
                                           ? std::string()
                                           : damaged("a symbol's name lies past its string table");
                            });
        !fault.empty())
        return fault;
    uint64_t highestVersion = 0;
    if (std::string fault = versionsFault(image, dynamic, highestVersion); !fault.empty())
        return fault;
    // Without symbol versions nothing more is tested.
    if (!dynamic.has(kDtVerSym))
        return {};
    // One 2-byte version index per symbol.
    if (std::string fault = tableFault(image, dynamic, kDtVerSym, symbols * 2); !fault.empty())
        return fault;
    // Indexes 0 and 1 (local and global) need no definition, so 1 is always allowed.
    const uint64_t highest = std::max<uint64_t>(highestVersion, 1);
    return image.eachEntry(dynamic[kDtVerSym], symbols, 2,
                           [highest](FieldView version)
                           {
                               // Masked as in versionsFault, dropping the hidden flag in the high
                               // bit.
                               return (version.at(0, 2) & 0x7fff) <= highest
                                          ? std::string()
                                          : damaged("a symbol's version is not defined");
                           });
}

// The dynamic segment: inside the bytes a loadable segment brings from the file, aligned, writable
// only where that segment is (the loader writes into it then), and ended by a DT_NULL entry.
std::string readDynamic(const ReadFileBytes& read, const std::vector<Segment>& loads, const Segment& segment,
                        Dynamic& dynamic)
{
    // One Elf64_Dyn: an 8-byte tag then an 8-byte value.
    constexpr std::size_t kEntry = 16;
    const Segment* holder = nullptr;
    // The holder must place the dynamic segment's file bytes at its address, so that reading at
    // segment.offset gives what the loader sees there.
    for (const Segment& load : loads)
        if (inside(segment.address, segment.fileSize, load.address, load.fileSize) &&
            segment.offset - load.offset == segment.address - load.address)
            holder = &load;
    if (holder == nullptr)
        return damaged("its dynamic segment lies outside its loadable segments");
    // Misaligned or shorter than one entry is refused before reading.
    if (segment.address % 8 != 0 || segment.fileSize < kEntry)
        return damaged("its dynamic segment is misaligned or too small");
    // A writable dynamic segment is written to by the loader, which would fault in a read-only
    // page.
    if ((segment.flags & kPfWrite) != 0 && (holder->flags & kPfWrite) == 0)
        return damaged("its dynamic segment is writable in a read-only loadable segment");
    // At most 1 MiB is read, rounded down to whole entries. Example: 504 bytes read as 496, 31
    // entries.
    Fields entries(
        static_cast<std::size_t>(std::min<uint64_t>(segment.fileSize, 0x100000) / kEntry * kEntry));
    if (!entries.readFrom(read, segment.offset))
        return "cannot be read";
    // Tags whose values are string-table offsets, later tested against DT_STRSZ.
    static const uint64_t stringTags[] = {kDtNeeded,   kDtSoName, kDtRPath,     kDtRunPath, kDtConfig,
                                          kDtDepAudit, kDtAudit,  kDtAuxiliary, kDtFilter};
    for (std::size_t at = 0; at < entries.size(); at += kEntry)
    {
        const uint64_t tag = entries.at(at, 8);
        const uint64_t value = entries.at(at + 8, 8);
        // Entries after the first DT_NULL are ignored, as the loader stops there.
        if (tag == kDtNull)
            return {};
        // A later entry with the same tag replaces an earlier one.
        dynamic.values[tag] = value;
        if (std::find(std::begin(stringTags), std::end(stringTags), tag) != std::end(stringTags))
            dynamic.strings.emplace_back(tag, value);
    }
    // Reached when the bytes read hold no DT_NULL entry.
    return damaged("its dynamic segment has no end entry");
}

// The program headers: every segment whole in memory, the loadable ones ascending and apart at
// addresses congruent with their offsets, every other one inside them.
std::string segmentsFault(const std::vector<Segment>& segments, std::vector<Segment>& loads,
                          const Segment*& dynamic)
{
    // Left null when there is no dynamic segment; a fault is returned then, so callers dereference
    // it only on success.
    dynamic = nullptr;
    for (const Segment& segment : segments)
    {
        // Only these three types are mapped, read or copied by their memory size, so only they
        // must hold their file bytes within it.
        if (segment.fileSize > segment.memorySize &&
            (segment.type == kPtLoad || segment.type == kPtTls || segment.type == kPtDynamic))
            return damaged(segmentName(segment.type) + " holds " + std::to_string(segment.fileSize) +
                           " bytes of the file in " + std::to_string(segment.memorySize) +
                           " bytes of memory");
        if (segment.type == kPtDynamic)
        {
            if (dynamic != nullptr)
                return damaged("it has two dynamic segments");
            dynamic = &segment;
        }
        // Empty loadable segments map nothing, so they are neither tested nor kept.
        if (segment.type != kPtLoad || segment.memorySize == 0)
            continue;
        // An alignment of 0 or 1 asks for nothing. The subtraction may wrap, which leaves its
        // remainder modulo a power of two unchanged.
        if (segment.align > 1 &&
            (!isPowerOfTwo(segment.align) || (segment.address - segment.offset) % segment.align != 0))
            return damaged("a loadable segment at " + hex(segment.address) + " is not aligned as it says (" +
                           std::to_string(segment.align) + ")");
        // Example: address 0x201000 with offset 0x1000 differs by 0x200000, a whole number of
        // pages, so file and memory agree within each page.
        if ((segment.address - segment.offset) % kSmallestPage != 0)
            return damaged("a loadable segment at " + hex(segment.address) +
                           " lies at another place in its page "
                           "than in the file");
        // Required before the end address below is computed, so that sum cannot wrap.
        if (!within(segment.address, segment.memorySize, UINT64_MAX))
            return damaged("a loadable segment ends past the end of memory");
        // Each load must start at or past the end of the one before it, which makes the list
        // ascending and apart.
        if (!loads.empty() && segment.address < loads.back().address + loads.back().memorySize)
            return damaged("its loadable segments at " + hex(loads.back().address) + " and " +
                           hex(segment.address) + " overlap or are out of order");
        loads.push_back(segment);
    }
    // This answer carries no "is damaged" prefix, like the same answer from elfFault.
    if (loads.empty())
        return "declares no segments to load";
    if (dynamic == nullptr)
        return damaged("it has no dynamic segment");
    // The loader reads notes, properties, the thread-local image and the headers themselves where
    // these segments say, and protects what they say: inside what the loadable ones map.
    for (const Segment& segment : segments)
    {
        // Loadable segments were tested above, and empty ones claim no range.
        if (segment.type == kPtLoad || (segment.memorySize == 0 && segment.fileSize == 0))
            continue;
        // The loader reads only the first fileSize bytes of the thread-local segment as its
        // initial image; the rest is zero-filled per thread, not read at this address.
        const uint64_t length = segment.type == kPtTls ? segment.fileSize : segment.memorySize;
        // A zero length is held by default; otherwise it must lie inside one load's memory and,
        // when it has file bytes, at the same file-to-address offset.
        bool held = length == 0;
        for (const Segment& load : loads)
            held =
                held ||
                (inside(segment.address, length, load.address, load.memorySize) &&
                 (segment.fileSize == 0 || segment.offset - load.offset == segment.address - load.address));
        if (!held)
            return damaged(segmentName(segment.type) + " at " + hex(segment.address) +
                           " lies outside its loadable segments");
        // An alignment of 0 or 1 asks for nothing; any other must be a power of two.
        if (segment.type == kPtTls && segment.align > 1 && !isPowerOfTwo(segment.align))
            return damaged("its thread-local segment has an alignment of " + std::to_string(segment.align));
    }
    return {};
}
} // namespace

// Empty when every check passes, else a phrase that follows the library's name in a message.
// Checks go from the header to the segments, then the dynamic segment, then what the dynamic
// entries point at.
std::string elfFault(uint64_t fileSize, const ReadFileBytes& read)
{
    constexpr std::size_t kHeader = 64;       // Elf64_Ehdr
    constexpr std::size_t kSegmentEntry = 56; // Elf64_Phdr
    constexpr std::size_t kSectionEntry = 64; // Elf64_Shdr
    Fields header(kHeader);
    // The magic is read alone first, so a short non-ELF file answers "is not an ELF library"
    // rather than a cut-short header.
    if (fileSize < 4 || !read(0, header.data(), 4) || header.at(0, 4) != 0x464C457F) // "\x7F" "ELF"
        return "is not an ELF library";
    if (fileSize < kHeader || !read(0, header.data(), kHeader))
        return cutShort("the ELF header", 0, kHeader, fileSize);
    // The class byte at offset 4 and the data encoding byte at 5.
    if (header.at(4, 1) != 2 || header.at(5, 1) != 1) // ELFCLASS64, ELFDATA2LSB
        return "is not a 64-bit little-endian ELF library";
    if (header.at(18, 2) != kElfMachine)
        return "is built for another processor (ELF machine " + std::to_string(header.at(18, 2)) + ")";
    if (header.at(16, 2) != 3) // ET_DYN
        return "is not a shared library (ELF type " + std::to_string(header.at(16, 2)) + ")";
    // e_phoff and e_shoff; a section table offset of 0 means no section headers.
    const uint64_t segmentTable = header.at(32, 8);
    const uint64_t sectionTable = header.at(40, 8);
    // e_phnum and e_shnum, which section header 0 may replace below.
    uint64_t segments = header.at(56, 2);
    uint64_t sections = header.at(60, 2);
    // e_phentsize and e_shentsize must match the sizes read below, whenever the table is present.
    if ((segments != 0 && header.at(54, 2) != kSegmentEntry) ||
        (sectionTable != 0 && header.at(58, 2) != kSectionEntry))
        return "has header entries of an unknown size";

    // Counts too large for their fields are kept in section header 0.
    if (sectionTable != 0 && (segments == kPnXnum || sections == 0))
    {
        // Section header 0 must lie within the file before its sh_size (offset 32) or sh_info
        // (offset 44) is read.
        if (!within(sectionTable, kSectionEntry, fileSize))
            return cutShort("the section header table", sectionTable, kSectionEntry, fileSize);
        Fields first(kSectionEntry);
        if (!first.readFrom(read, sectionTable))
            return "cannot be read";
        if (segments == kPnXnum)
            segments = first.at(44, 4);
        if (sections == 0)
            sections = first.at(32, 8);
    }
    // The count is compared with the file's size first, so sections * kSectionEntry cannot
    // overflow inside within().
    if (sectionTable != 0 &&
        (sections > fileSize / kSectionEntry || !within(sectionTable, sections * kSectionEntry, fileSize)))
        return cutShort("the section header table", sectionTable, sections * kSectionEntry, fileSize);
    if (segments == 0)
        return "declares no segments to load";
    // Bounds the table read to 0x10000 entries of 56 bytes, about 3.5 MiB.
    if (segments > kMostSegments)
        return "declares " + std::to_string(segments) + " segments";
    // As for the section headers, the count is bounded before it is multiplied.
    if (segments > fileSize / kSegmentEntry || !within(segmentTable, segments * kSegmentEntry, fileSize))
        return cutShort("the program header table", segmentTable, segments * kSegmentEntry, fileSize);

    // The whole program header table is read at once; its range was tested above.
    Fields table(static_cast<std::size_t>(segments * kSegmentEntry));
    if (!table.readFrom(read, segmentTable))
        return "cannot be read";
    std::vector<Segment> all(static_cast<std::size_t>(segments));
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const std::size_t entry = i * kSegmentEntry;
        Segment& s = all[i];
        // Offsets within Elf64_Phdr: type 0, flags 4, offset 8, address 16, file size 32, memory
        // size 40, alignment 48.
        s = {static_cast<uint32_t>(table.at(entry, 4)),
             static_cast<uint32_t>(table.at(entry + 4, 4)),
             table.at(entry + 8, 8),
             table.at(entry + 16, 8),
             table.at(entry + 32, 8),
             table.at(entry + 40, 8),
             table.at(entry + 48, 8)};
        // Any segment with file bytes must find them all inside the file.
        if (s.fileSize != 0 && !within(s.offset, s.fileSize, fileSize))
            return cutShort(s.type == kPtLoad ? "a loadable segment" : "a segment", s.offset, s.fileSize,
                            fileSize);
    }
    // Receives the non-empty loadable segments in ascending order.
    std::vector<Segment> loads;
    const Segment* dynamicSegment = nullptr;
    // On success `dynamicSegment` points into `all`, which lives until this function returns.
    if (std::string fault = segmentsFault(all, loads, dynamicSegment); !fault.empty())
        return fault;
    // Filled by readDynamic, then read-only for every later check.
    Dynamic dynamic;
    if (std::string fault = readDynamic(read, loads, *dynamicSegment, dynamic); !fault.empty())
        return fault;
    // The Image takes the loads and refers to `read`, both of which last for this call only.
    return dynamicFault(Image(read, std::move(loads)), dynamic);
}

} // namespace platform::image
