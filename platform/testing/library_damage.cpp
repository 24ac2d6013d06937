/*
 * Makes copies of a 64-bit little-endian ELF or PE library, each with a few fields of its headers
 * or tables changed, and names each copy after what was changed. get and set read and write
 * little-endian fields of a given width, and throw out_of_range when a field would run past the
 * bytes. The ELF path reads the program headers, then the entries of the dynamic segment, then the
 * tables those entries point at through a loadable segment. The PE path reads the headers, the
 * section table and the data directories the same way. withoutInitialisers instead blanks one
 * size.
 */
#include "platform/testing/library_damage.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace platform::testing
{
namespace
{
// Reads `width` bytes at `at` as a little-endian number, last byte first: bytes 34 12 with width 2
// give 0x1234. Throws rather than read past the end, so an offset read from the library itself is
// checked before use.
uint64_t get(const std::string& bytes, std::size_t at, std::size_t width)
{
    if (at + width > bytes.size())
        throw std::out_of_range("a damage outside the library");
    uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The inverse of get: writes the low `width` bytes of `value`, lowest first; any higher bytes of
// value are dropped.
void set(std::string& bytes, std::size_t at, std::size_t width, uint64_t value)
{
    if (at + width > bytes.size())
        throw std::out_of_range("a damage outside the library");
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// --- ELF -------------------------------------------------------------------------------------

constexpr uint64_t kPtLoad = 1;
constexpr uint64_t kPtDynamic = 2;

// One ELF64 program header. entry is where its 56-byte header starts, so damages rewrite fields at
// entry plus the field's offset: 8 offset, 16 address, 32 file size, 40 memory size, 48 alignment.
struct ElfSegment
{
    std::size_t entry; // where its program header lies in the file
    uint64_t type, offset, address, fileSize, memorySize;
};

// Walks the program header table. Its file offset is the 8 bytes at 32 of the ELF header, its
// count the 2 bytes at 56, and each header is 56 bytes.
std::vector<ElfSegment> elfSegments(const std::string& bytes)
{
    std::vector<ElfSegment> segments;
    const uint64_t table = get(bytes, 32, 8);
    for (uint64_t i = 0; i < get(bytes, 56, 2); ++i)
    {
        const auto at = static_cast<std::size_t>(table + i * 56);
        segments.push_back({at, get(bytes, at, 4), get(bytes, at + 8, 8), get(bytes, at + 16, 8),
                            get(bytes, at + 32, 8), get(bytes, at + 40, 8)});
    }
    return segments;
}

// The file offset of `address`, inside a loadable segment's bytes from the file.
std::size_t elfOffset(const std::string& bytes, uint64_t address)
{
    // Only loadable segments map an address to the file, and only within their file size, since
    // the memory past it has no bytes in the file. A segment at 0x1000 with offset 0x800 maps
    // 0x1234 to 0xA34.
    for (const ElfSegment& s : elfSegments(bytes))
        if (s.type == kPtLoad && address >= s.address && address - s.address < s.fileSize)
            return static_cast<std::size_t>(s.offset + (address - s.address));
    throw std::out_of_range("an address outside the library's segments");
}

// Where each dynamic entry's value lies in the file, by tag (the first of each tag).
struct DynamicEntries
{
    // The file offset of each entry's value, 8 bytes past its tag, so damages overwrite the value
    // in place.
    std::vector<std::pair<uint64_t, std::size_t>> entries; // tag, offset of its value

    // Searches in file order, so the first entry of a tag wins. It returns 0 when the tag is
    // absent, which callers test before use.
    std::size_t valueOf(uint64_t tag) const
    {
        for (const auto& [t, at] : entries)
            if (t == tag)
                return at;
        return 0;
    }
};

// Collects the 16-byte tag and value pairs of each dynamic segment, stopping at a zero tag or at
// the segment's file end.
DynamicEntries elfDynamic(const std::string& bytes)
{
    DynamicEntries dynamic;
    for (const ElfSegment& s : elfSegments(bytes))
        if (s.type == kPtDynamic)
            for (std::size_t at = static_cast<std::size_t>(s.offset); at + 16 <= s.offset + s.fileSize;
                 at += 16)
            {
                if (get(bytes, at, 8) == 0)
                    break;
                dynamic.entries.emplace_back(get(bytes, at, 8), at + 8);
            }
    return dynamic;
}

// Names the dynamic tags that the damages below touch, for use in copy names; any other tag shows
// its number.
std::string elfTagName(uint64_t tag)
{
    switch (tag)
    {
    case 1:
        return "DT_NEEDED";
    case 2:
        return "DT_PLTRELSZ";
    case 3:
        return "DT_PLTGOT";
    case 4:
        return "DT_HASH";
    case 5:
        return "DT_STRTAB";
    case 6:
        return "DT_SYMTAB";
    case 7:
        return "DT_RELA";
    case 8:
        return "DT_RELASZ";
    case 9:
        return "DT_RELAENT";
    case 10:
        return "DT_STRSZ";
    case 11:
        return "DT_SYMENT";
    case 12:
        return "DT_INIT";
    case 13:
        return "DT_FINI";
    case 14:
        return "DT_SONAME";
    case 20:
        return "DT_PLTREL";
    case 23:
        return "DT_JMPREL";
    case 25:
        return "DT_INIT_ARRAY";
    case 26:
        return "DT_FINI_ARRAY";
    case 27:
        return "DT_INIT_ARRAYSZ";
    case 28:
        return "DT_FINI_ARRAYSZ";
    case 0x6ffffef5:
        return "DT_GNU_HASH";
    case 0x6ffffff0:
        return "DT_VERSYM";
    case 0x6ffffffc:
        return "DT_VERDEF";
    case 0x6ffffffe:
        return "DT_VERNEED";
    default:
        return "tag " + std::to_string(tag);
    }
}
} // namespace

// Builds one copy per damage, and the same input gives the same list in the same order. Throws
// invalid_argument unless there are at least two loadable segments and a dynamic one.
std::vector<DamagedLibrary> damagedElfCopies(const std::string& whole)
{
    std::vector<DamagedLibrary> copies;
    // Each damage runs at once inside add, on a fresh copy of the whole library. Damages therefore
    // never build on one another, and the lambdas may capture loop variables by reference.
    const auto add = [&](std::string name, const std::function<void(std::string&)>& damage)
    {
        std::string bytes = whole;
        damage(bytes);
        copies.push_back({std::move(name), std::move(bytes)});
    };
    const std::vector<ElfSegment> segments = elfSegments(whole);
    std::vector<ElfSegment> loads;
    // Points into segments, which is not changed afterwards; when there are several dynamic
    // segments, the last one is kept.
    const ElfSegment* dynamicSegment = nullptr;
    for (const ElfSegment& s : segments)
    {
        if (s.type == kPtLoad)
            loads.push_back(s);
        if (s.type == kPtDynamic)
            dynamicSegment = &s;
    }
    if (loads.size() < 2 || dynamicSegment == nullptr)
        throw std::invalid_argument("not a library with two loadable segments and a dynamic one");
    // The end of memory of the last loadable segment in header order, taken as the first address
    // past the loaded ranges.
    const uint64_t end = loads.back().address + loads.back().memorySize;
    const uint64_t farAway = 0x7fff00000000;

    // The loadable segments.
    for (std::size_t i = 0; i < loads.size(); ++i)
    {
        const ElfSegment& s = loads[i];
        const std::string which = "loadable segment " + std::to_string(i);
        // The memory size becomes one below the file size.
        add(which + " with less memory than file",
            [&](std::string& b) { set(b, s.entry + 40, 8, s.fileSize - 1); });
        // Rewrites the type at 0 so the segment is no longer of type 1, loadable.
        for (const uint64_t type : {uint64_t{0}, uint64_t{4}, uint64_t{0x6fffffff}})
            add(which + " retyped to " + std::to_string(type),
                [&](std::string& b) { set(b, s.entry, 4, type); });
        // The address moves by 0x800 while the offset stays, so the two no longer correspond.
        add(which + " at an address its offset does not match",
            [&](std::string& b) { set(b, s.entry + 16, 8, s.address + 0x800); });
        // 0x3000 is three times 0x1000, not a power of two, written as the alignment at 48.
        add(which + " aligned to no power of two", [&](std::string& b) { set(b, s.entry + 48, 8, 0x3000); });
        if (i > 0)
        {
            const ElfSegment& before = loads[i - 1];
            // The gap to the end of the segment before, plus 0x1000, rounded down to a multiple of
            // 0x1000. For a segment before at 0 with memory 0x1500 and this one at 0x2000: the gap
            // is 0xB00, plus 0x1000 gives 0x1B00, rounded 0x1000. The new address, 0x1000, lies
            // inside 0 to 0x1500.
            const uint64_t back =
                (s.address - (before.address + before.memorySize) + 0x1000) & ~uint64_t{0xFFF};
            add(which + " overlapping the one before",
                [&](std::string& b)
                {
                    set(b, s.entry + 16, 8, s.address - back);
                    // The offset moves by the same amount, keeping address minus offset unchanged,
                    // unless that would take it below zero.
                    if (s.offset >= back)
                        set(b, s.entry + 8, 8, s.offset - back);
                });
            add(which + " before the one before",
                [&](std::string& b)
                {
                    // Swaps the two 56-byte program headers, so the later address comes first in
                    // the table.
                    const std::string first = b.substr(before.entry, 56);
                    b.replace(before.entry, 56, b.substr(s.entry, 56));
                    b.replace(s.entry, 56, first);
                });
        }
    }

    // The dynamic segment.
    const ElfSegment dyn = *dynamicSegment;
    // The address is set 0x1000 past the loaded end while the offset is kept.
    add("the dynamic segment outside every loadable one",
        [&](std::string& b) { set(b, dyn.entry + 16, 8, end + 0x1000); });
    // Offset and address both move by 4, so they still match each other and only the alignment
    // changes.
    add("the dynamic segment misaligned",
        [&](std::string& b)
        {
            set(b, dyn.entry + 8, 8, dyn.offset + 4);
            set(b, dyn.entry + 16, 8, dyn.address + 4);
        });
    // Only the address moves by 16, one entry, so it no longer matches the offset.
    add("the dynamic segment at an address its offset does not match",
        [&](std::string& b) { set(b, dyn.entry + 16, 8, dyn.address + 16); });
    // The memory size is 8 below the file size, half an entry short.
    add("the dynamic segment with less memory than file",
        [&](std::string& b) { set(b, dyn.entry + 40, 8, dyn.fileSize - 8); });
    add("the dynamic segment without its end",
        [&](std::string& b)
        {
            // Every zero tag becomes 21 (DT_DEBUG), so no entry within the segment ends the list.
            for (std::size_t at = static_cast<std::size_t>(dyn.offset); at + 16 <= dyn.offset + dyn.fileSize;
                 at += 16)
                if (get(b, at, 8) == 0)
                    set(b, at, 8, 21); // DT_DEBUG
        });

    // Each dynamic entry the loader reads.
    const DynamicEntries dynamic = elfDynamic(whole);
    // The string table's size (tag 10, DT_STRSZ); a name offset at or past it lies outside the
    // table.
    const uint64_t strings = get(whole, dynamic.valueOf(10), 8);
    // The offsets come from the original bytes and no damage moves an entry, so each offset is
    // valid in every copy.
    for (const auto& [tag, at] : dynamic.entries)
    {
        const std::string which = "its " + elfTagName(tag);
        const std::size_t value = at;
        // The tags are grouped by what their value is: an address, a byte size, an entry size, the
        // relocation form, or a string offset.
        switch (tag)
        {
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 12:
        case 13:
        case 23:
        case 25:
        case 26:
        case 0x6ffffef5:
        case 0x6ffffff0:
        case 0x6ffffffc:
        case 0x6ffffffe:
            // end lies past the loaded memory, so the address points at nothing loaded.
            add(which + " past the loaded ranges", [&](std::string& b) { set(b, value, 8, end); });
            add(which + " far away", [&](std::string& b) { set(b, value, 8, farAway); });
            break;
        case 2:
        case 8:
        case 10:
        case 27:
        case 28:
            add(which + " too large", [&](std::string& b) { set(b, value, 8, uint64_t{1} << 40); });
            // Adding end to the size keeps the table's start but pushes its end past every loaded
            // address.
            add(which + " running past its segment",
                [&](std::string& b) { set(b, value, 8, get(b, value, 8) + end); });
            // The string table's size may be any byte count, so only the other sizes get a variant
            // that is one byte off a whole number of entries.
            if (tag != 10)
                add(which + " not whole entries",
                    [&](std::string& b) { set(b, value, 8, get(b, value, 8) + 1); });
            break;
        case 9:
        case 11:
            add(which + " of another size", [&](std::string& b) { set(b, value, 8, 16); });
            break;
        case 20:
            // 17 names the form of relocations without addends (DT_REL).
            add(which + " of the form without addends", [&](std::string& b) { set(b, value, 8, 17); });
            break;
        case 1:
        case 14:
            // strings + 16 lies 16 bytes past the end of the string table.
            add(which + " past the string table", [&](std::string& b) { set(b, value, 8, strings + 16); });
            break;
        default:
            break;
        }
    }

    // The tables they point at.
    const auto tableAt = [&](uint64_t tag) { return elfOffset(whole, get(whole, dynamic.valueOf(tag), 8)); };
    // tableAt maps the address a tag holds to its file offset and throws when that address falls
    // outside the loaded file bytes. The GNU hash header holds the bucket count at 0, the first
    // hashed symbol at 4 and the filter word count at 8; 3 filter words are not a power of two.
    if (dynamic.valueOf(0x6ffffef5) != 0)
    {
        const std::size_t hash = tableAt(0x6ffffef5);
        add("its GNU hash table without buckets", [&](std::string& b) { set(b, hash, 4, 0); });
        add("its GNU hash table with 3 filter words", [&](std::string& b) { set(b, hash + 8, 4, 3); });
        add("its GNU hash table's chains far away", [&](std::string& b) { set(b, hash + 4, 4, 0x10000000); });
    }
    // The older hash table holds its bucket count at 0 and its chain count at 4.
    if (dynamic.valueOf(4) != 0)
    {
        const std::size_t hash = tableAt(4);
        add("its hash table without buckets", [&](std::string& b) { set(b, hash, 4, 0); });
        add("its hash table with chains far away", [&](std::string& b) { set(b, hash + 4, 4, 0x10000000); });
    }
    // A relocation table is damaged only when its size entry is present and nonzero, so an empty
    // table is never read.
    const auto sized = [&](uint64_t sizeTag)
    { return dynamic.valueOf(sizeTag) != 0 && get(whole, dynamic.valueOf(sizeTag), 8) != 0; };
    // Each relocation table is paired with the tag of its size: DT_RELA with DT_RELASZ, and
    // DT_JMPREL with DT_PLTRELSZ.
    for (const auto& [tag, sizeTag] :
         {std::pair{uint64_t{7}, uint64_t{8}}, std::pair{uint64_t{23}, uint64_t{2}}})
        if (sized(sizeTag))
        {
            const std::size_t relocation = tableAt(tag);
            // Damages the first relocation: its target at 0 becomes 8 bytes into the first
            // loadable segment.
            add("a relocation of " + elfTagName(tag) + " writing into the code",
                [&](std::string& b) { set(b, relocation, 8, loads[0].address + 8); });
            add("a relocation of " + elfTagName(tag) + " writing far away",
                [&](std::string& b) { set(b, relocation, 8, farAway); });
            // The symbol index is the high half of the 8-byte info field at 8, so its bytes start
            // at 12.
            add("a relocation of " + elfTagName(tag) + " naming a symbol far away",
                [&](std::string& b) { set(b, relocation + 12, 4, 0x10000000); });
        }
    // DT_RELR (36) holds the packed table. Its first word is meant to be an address, and an odd
    // word such as 3 is a bitmap instead.
    if (sized(35)) // DT_RELRSZ
    {
        const std::size_t packed = tableAt(36);
        add("a packed relocation writing into the code",
            [&](std::string& b) { set(b, packed, 8, loads[0].address + 8); });
        add("a packed relocation writing far away", [&](std::string& b) { set(b, packed, 8, farAway); });
        add("packed relocations starting without an address", [&](std::string& b) { set(b, packed, 8, 3); });
    }
    if (dynamic.valueOf(0x6ffffffe) != 0)
    {
        // The first version need record holds the string offset of its file name at 4, its records
        // at 8 and the next record at 12; the last two are byte offsets from this record.
        const std::size_t need = tableAt(0x6ffffffe);
        add("a version need naming its file past the string table",
            [&](std::string& b) { set(b, need + 4, 4, strings + 1); });
        add("a version need's records far away", [&](std::string& b) { set(b, need + 8, 4, 0x10000000); });
        add("a version need followed by one far away",
            [&](std::string& b) { set(b, need + 12, 4, 0x10000000); });
    }
    if (dynamic.valueOf(6) != 0)
    {
        // Symbols are 24 bytes each, so the name at symbols + 24 belongs to the second symbol.
        const std::size_t symbols = tableAt(6);
        add("a symbol named past the string table",
            [&](std::string& b) { set(b, symbols + 24, 4, strings + 1); });
    }
    return copies;
}

// The same scheme for a PE32+ file. The header's offset is at 0x3C, the optional header starts 24
// bytes into it, and the section table follows the optional header after the size given at 20 of
// the header.
std::vector<DamagedLibrary> damagedPeCopies(const std::string& whole)
{
    std::vector<DamagedLibrary> copies;
    const auto add = [&](std::string name, const std::function<void(std::string&)>& damage)
    {
        std::string bytes = whole;
        damage(bytes);
        copies.push_back({std::move(name), std::move(bytes)});
    };
    const auto header = static_cast<std::size_t>(get(whole, 0x3C, 4));
    const std::size_t optional = header + 24;
    const auto sectionTable = static_cast<std::size_t>(optional + get(whole, header + 20, 2));
    const auto sections = static_cast<std::size_t>(get(whole, header + 6, 2));
    // The image size at 56 and the 8-byte image base at 24 of the optional header.
    const uint64_t imageSize = get(whole, optional + 56, 4);
    const uint64_t imageBase = get(whole, optional + 24, 8);
    const uint64_t farAway = 0x7fff0000;

    // The file's own offset of an address in the image, inside a section's bytes from the file.
    const auto offsetOf = [&](uint64_t address) -> std::size_t
    {
        // An address maps only inside a section's bytes in the file; each 40-byte entry holds the
        // start at 12, the file size at 16 and the file offset at 20. A section at 0x2000 with
        // file offset 0x400 maps 0x2010 to 0x410.
        for (std::size_t i = 0; i < sections; ++i)
        {
            const std::size_t entry = sectionTable + i * 40;
            const uint64_t start = get(whole, entry + 12, 4);
            if (address >= start && address - start < get(whole, entry + 16, 4))
                return static_cast<std::size_t>(get(whole, entry + 20, 4) + (address - start));
        }
        throw std::out_of_range("an address outside the library's sections");
    };

    // The flag 0x2000 in the characteristics at 22 marks the file as a DLL.
    add("its DLL flag cleared",
        [&](std::string& b) { set(b, header + 22, 2, get(b, header + 22, 2) & ~0x2000u); });
    add("sections aligned to no power of two", [&](std::string& b) { set(b, optional + 32, 4, 0x3000); });
    add("the file aligned to no power of two", [&](std::string& b) { set(b, optional + 36, 4, 0x300); });
    add("headers of less than the headers", [&](std::string& b) { set(b, optional + 60, 4, 0x40); });
    // The image size becomes the first section's address, so that section starts exactly at the
    // image's end.
    add("an image smaller than its sections",
        [&](std::string& b) { set(b, optional + 56, 4, get(b, sectionTable + 12, 4)); });
    // The count at 108 becomes 17, one more than the 16 slots read below.
    add("17 data directories", [&](std::string& b) { set(b, optional + 108, 4, 17); });
    add("its entry point far away", [&](std::string& b) { set(b, optional + 16, 4, farAway); });
    for (std::size_t i = 0; i < sections; ++i)
    {
        const std::size_t entry = sectionTable + i * 40;
        const std::string which = "section " + std::to_string(i);
        add(which + " misaligned",
            [&](std::string& b) { set(b, entry + 12, 4, get(b, entry + 12, 4) + 0x10); });
        // The memory size at 8 becomes the whole image size, so any section that starts after 0
        // runs past the image.
        add(which + " past the image", [&](std::string& b) { set(b, entry + 8, 4, imageSize); });
        // Gives the section the same address at 12 as the section before it.
        if (i > 0)
            add(which + " overlapping the one before",
                [&](std::string& b) { set(b, entry + 12, 4, get(b, entry - 40 + 12, 4)); });
    }

    // Each data directory given, and the tables they point at.
    const auto directories = static_cast<std::size_t>(get(whole, optional + 108, 4));
    const auto directory = [&](std::size_t i) { return optional + 112 + i * 8; };
    // Each directory is 8 bytes long, starting from 112: an address, then a size. Only the first
    // 16 are looked at, and those of size 0 are skipped.
    for (std::size_t i = 0; i < directories && i < 16; ++i)
    {
        if (get(whole, directory(i) + 4, 4) == 0)
            continue;
        const std::string which = "data directory " + std::to_string(i);
        add(which + " past the image", [&](std::string& b) { set(b, directory(i), 4, imageSize); });
        add(which + " far away", [&](std::string& b) { set(b, directory(i), 4, farAway); });
        add(which + " too large", [&](std::string& b) { set(b, directory(i) + 4, 4, 0x10000000); });
    }
    const auto given = [&](std::size_t i) { return i < directories && get(whole, directory(i) + 4, 4) != 0; };
    if (given(1))
    {
        // The first import descriptor holds the list of names at 0, the library name at 12 and the
        // list of addresses at 16. A zero name means it is the end of the list, so nothing is
        // damaged.
        const std::size_t imports = offsetOf(get(whole, directory(1), 4));
        if (get(whole, imports + 12, 4) != 0)
        {
            add("an import naming its library far away",
                [&](std::string& b) { set(b, imports + 12, 4, farAway); });
            add("an import's list far away",
                [&](std::string& b)
                {
                    set(b, imports, 4, farAway);
                    set(b, imports + 16, 4, farAway);
                });
            // The name list is used when it is given, and the address list otherwise.
            const uint64_t list =
                get(whole, imports, 4) != 0 ? get(whole, imports, 4) : get(whole, imports + 16, 4);
            const std::size_t thunk = offsetOf(list);
            // A clear top bit means the entry holds the address of a name rather than an ordinal,
            // so only then is it moved.
            if ((get(whole, thunk, 8) >> 63) == 0)
                add("an import naming a function far away",
                    [&](std::string& b) { set(b, thunk, 8, farAway); });
        }
    }
    if (given(0))
    {
        const std::size_t exports = offsetOf(get(whole, directory(0), 4));
        // The export directory holds the function count at 20, the name count at 24, the name list
        // at 32 and the ordinal list at 36.
        add("exported names far away", [&](std::string& b) { set(b, exports + 32, 4, farAway); });
        add("exported functions past the image", [&](std::string& b) { set(b, exports + 20, 4, 0x1000000); });
        if (get(whole, exports + 24, 4) != 0)
        {
            // Rewrites the first name address and the first ordinal, both found through the lists
            // in the original bytes.
            add("an exported name far away",
                [&](std::string& b) { set(b, offsetOf(get(whole, exports + 32, 4)), 4, farAway); });
            add("an exported name leading to no function",
                [&](std::string& b) { set(b, offsetOf(get(whole, exports + 36, 4)), 2, 0xffff); });
        }
    }
    if (given(5))
    {
        // The first relocation block holds its page at 0 and its size at 4, followed by 2-byte
        // entries. A size of 4 is less than the block's own 8-byte head.
        const std::size_t block = offsetOf(get(whole, directory(5), 4));
        add("a relocation block of 4 bytes", [&](std::string& b) { set(b, block + 4, 4, 4); });
        add("a relocation block past its directory", [&](std::string& b) { set(b, block + 4, 4, 0x100000); });
        add("relocations of a page past the image", [&](std::string& b) { set(b, block, 4, imageSize); });
        // The top 4 bits become 5, while the low 12 bits, the offset within the page, stay.
        add("a relocation of an unknown kind",
            [&](std::string& b) { set(b, block + 8, 2, 0x5000 | (get(b, block + 8, 2) & 0xfff)); });
    }
    if (given(9))
    {
        // The thread-local directory holds 8-byte full addresses: data start at 0, data end at 8,
        // the index at 16 and the callbacks at 24. Because they are full addresses, the image base
        // is added.
        const std::size_t tls = offsetOf(get(whole, directory(9), 4));
        add("thread-local data ending before it starts",
            [&](std::string& b) { set(b, tls + 8, 8, get(b, tls, 8) - 8); });
        add("the thread-local index far away",
            [&](std::string& b) { set(b, tls + 16, 8, imageBase + farAway); });
        add("thread-local callbacks far away",
            [&](std::string& b) { set(b, tls + 24, 8, imageBase + farAway); });
    }
    if (given(3))
    {
        // Exception entries are 12 bytes each, so 13 is not a whole number of entries; the first
        // entry's start at 0 is moved far away.
        const std::size_t functions = offsetOf(get(whole, directory(3), 4));
        add("an exception entry far away", [&](std::string& b) { set(b, functions, 4, farAway); });
        add("an exception table of no whole entries",
            [&](std::string& b) { set(b, directory(3) + 4, 4, 13); });
    }
    if (given(10))
    {
        const std::size_t config = offsetOf(get(whole, directory(10), 4));
        // The configuration's own size at 0 must reach 96 for the 8-byte cookie field at 88 to lie
        // inside it.
        if (get(whole, config, 4) >= 96)
            add("a security cookie far away",
                [&](std::string& b) { set(b, config + 88, 8, imageBase + farAway); });
    }
    return copies;
}

// Returns a copy whose initialiser array size (tag 27, DT_INIT_ARRAYSZ) is 0, so the array is
// given as empty. Throws when the tag is missing.
std::string withoutInitialisers(const std::string& whole)
{
    std::string bytes = whole;
    const std::size_t size = elfDynamic(whole).valueOf(27);
    if (size == 0)
        throw std::invalid_argument("a library without initialisers");
    set(bytes, size, 8, 0);
    return bytes;
}

} // namespace platform::testing
