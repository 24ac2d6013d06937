/*
 * Judges a preset file from its head, without reading the whole file. readPresetFileHead checks
 * that the file is regular and within the file limit, then picks a reader by extension: fxHead for
 * fxp and fxb, textHead for xmlpreset, a full read for aupreset, and vstPresetHead for anything
 * else. FilePieces reads bounded pieces at given offsets. vstPresetHead and fxHead first repeat
 * the structure checks of the whole-file readers on those pieces, then the ownership claim.
 * textHead then reads at most kPresetHeadBytes of the text and applies the head rule. The result
 * holds either a category or a refusal.
 */
#include "plugin/preset_files/preset_file_head.h"

#include "engine/util/preset_text_limit.h"
#include "platform/paths.h"
#include "platform/readable_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <algorithm>

namespace preset_files
{
namespace
{
// The VST3 preset file's layout (vstpreset_file.h).
constexpr std::size_t kClassIdAt = 8;
// The class id at 8 is 32 characters long, and the chunk list's offset is an int64 LE at 40. The
// list header is "List" plus an int32 count, and each entry is a 4-byte id, an int64 offset and an
// int64 size.
constexpr std::size_t kClassIdDigits = 32;
constexpr std::size_t kListOffsetAt = 40;
constexpr std::size_t kListHeaderBytes = 8;
constexpr std::size_t kListEntryBytes = 20;
// The entries of a chunk list read at a time.
constexpr std::size_t kEntriesAtOnce = 4096;
// The VST 2.4 program and bank files' layout (fxp_file.h).
constexpr std::size_t kFxMagicAt = 8;
// The fxID sits at 16 in both kinds; the chunk size is at 56 in a program file and at 156 in a
// bank file.
constexpr std::size_t kFxIdAt = 16;
constexpr std::size_t kProgramChunkSizeAt = 56;
constexpr std::size_t kBankChunkSizeAt = 156;
constexpr std::size_t kBankHeaderBytes = 160;
constexpr std::size_t kWrapperSizesBytes = 16;

// Reads pieces of one file by their offsets, each bounded by the caller.
class FilePieces
{
public:
    // The size and regular flag are set only when the opened file is regular. Otherwise regular_
    // stays false and size_ stays 0.
    explicit FilePieces(const std::string& path) : file_(path)
    {
        if (const auto state = file_.regularFileState())
        {
            size_ = static_cast<uint64_t>(state->size);
            regular_ = true;
        }
    }
    bool regular() const { return regular_; }
    // Why the file is not read, in the system's words where the system gave a reason.
    std::string refusal() const
    {
        const std::string failure = file_.failure();
        if (!failure.empty())
        {
            return "cannot be read: " + failure;
        }
        // With no system reason given, an open file that is not regular is named as such; anything
        // else is simply unreadable.
        return file_.isOpen() && !regular_ ? "is no regular file" : "cannot be read";
    }
    uint64_t size() const { return size_; }
    // Up to `count` bytes from `offset` (fewer at the end); nothing when the file does not read.
    std::optional<std::string> at(uint64_t offset, std::size_t count)
    {
        // An offset equal to the size gives an empty piece; only offsets beyond it fail.
        if (offset > size_ || !file_.seek(static_cast<int64_t>(offset)))
        {
            return std::nullopt;
        }
        // The buffer is bounded by the size seen when the file was opened, and a shorter read
        // trims it.
        std::string bytes(static_cast<std::size_t>(std::min<uint64_t>(count, size_ - offset)), '\0');
        const int64_t got = file_.read(bytes.data(), bytes.size());
        if (got < 0)
        {
            return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

private:
    platform::ReadableFile file_;
    uint64_t size_ = 0;
    bool regular_ = false;
};

PresetFileHead refused(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// The head of a text of `length` bytes at `offset`.
PresetFileHead textHead(FilePieces& file, uint64_t offset, std::size_t length, const PresetOwnerIds& owner)
{
    // At most kPresetHeadBytes are read, however long the text is.
    const std::optional<std::string> head = file.at(offset, std::min(length, kPresetHeadBytes));
    if (!head)
    {
        return refused(file.refusal());
    }
    // A text the head holds whole is held to the whole rule.
    std::optional<std::string> why = head->size() == length ? presetTextRefusal(*head, owner) : std::nullopt;
    std::string category;
    if (!why)
    {
        // presetHeadRefusal also fills the category that is returned on success.
        why = presetHeadRefusal(*head, owner, &category);
    }
    if (why)
    {
        return refused(std::move(*why));
    }
    return {std::move(category), {}};
}

// As readVstPresetBytes reads the whole file: every entry of the chunk list lies inside the file, and
// the first "Comp" holds a text length that fits it.
PresetFileHead vstPresetHead(FilePieces& file, const PresetOwnerIds& owner)
{
    // A header read whole means the file holds at least kVstPresetHeaderBytes, which reaches past
    // the field at 40. So `size - kListHeaderBytes` below cannot wrap.
    const std::optional<std::string> header = file.at(0, kVstPresetHeaderBytes);
    if (!header || header->size() < kVstPresetHeaderBytes || header->substr(0, 4) != "VST3")
    {
        return refused("holds no preset");
    }
    const uint64_t size = file.size();
    const auto listOffset = readLittleEndian<int64_t>(*header, kListOffsetAt);
    // The list must start after the header and leave room for its own 8-byte header.
    if (listOffset < static_cast<int64_t>(kVstPresetHeaderBytes) ||
        static_cast<uint64_t>(listOffset) > size - kListHeaderBytes)
    {
        return refused("holds no preset");
    }
    const auto listHeader = file.at(static_cast<uint64_t>(listOffset), kListHeaderBytes);
    // A failed read leaves count at -1, which the next check refuses.
    const auto count = listHeader ? readLittleEndian<int32_t>(*listHeader, 4) : -1;
    const uint64_t listBytes = size - static_cast<uint64_t>(listOffset) - kListHeaderBytes;
    // The count may not claim more entries than the remaining bytes hold. For example, 100 bytes
    // after the list header allow at most 5 entries of 20 bytes.
    if (!listHeader || listHeader->substr(0, 4) != "List" || count < 0 ||
        static_cast<uint64_t>(count) > listBytes / kListEntryBytes)
    {
        return refused("holds no preset");
    }
    std::optional<std::pair<uint64_t, uint64_t>> component; // offset, size
    // Entries are read in blocks of 4096 (81920 bytes), so memory stays bounded whatever the
    // count.
    for (int32_t first = 0; first < count; first += static_cast<int32_t>(kEntriesAtOnce))
    {
        const std::size_t entries =
            std::min<std::size_t>(kEntriesAtOnce, static_cast<std::size_t>(count - first));
        const auto block = file.at(static_cast<uint64_t>(listOffset) + kListHeaderBytes +
                                       static_cast<uint64_t>(first) * kListEntryBytes,
                                   entries * kListEntryBytes);
        // A short block means the file gave fewer bytes than its size promised.
        if (!block || block->size() != entries * kListEntryBytes)
        {
            return refused(file.refusal());
        }
        for (std::size_t i = 0; i < entries; ++i)
        {
            const std::size_t at = i * kListEntryBytes;
            const auto offset = readLittleEndian<int64_t>(*block, at + 4);
            const auto chunkSize = readLittleEndian<int64_t>(*block, at + 12);
            // The size is compared with what remains after the offset, so no addition can
            // overflow. Every entry is checked, not only the one used.
            if (offset < 0 || chunkSize < 0 || static_cast<uint64_t>(offset) > size ||
                static_cast<uint64_t>(chunkSize) > size - static_cast<uint64_t>(offset))
            {
                return refused("holds no preset");
            }
            // Only the first "Comp" entry is used; later ones are just checked for their bounds.
            if (block->substr(at, 4) == "Comp" && !component)
            {
                component.emplace(static_cast<uint64_t>(offset), static_cast<uint64_t>(chunkSize));
            }
        }
    }
    // With no component, or one under 4 bytes, no field is read and textLength stays -1. That
    // refuses the file before `component->second` below is read.
    const auto lengthField =
        component && component->second >= 4 ? file.at(component->first, 4) : std::nullopt;
    const auto textLength =
        lengthField && lengthField->size() == 4 ? readLittleEndian<int32_t>(*lengthField, 0) : -1;
    // The text must fit both the component, after its 4-byte length, and the text limit.
    if (textLength < 0 || static_cast<uint64_t>(textLength) > component->second - 4 ||
        static_cast<std::size_t>(textLength) > kMaxPresetTextBytes)
    {
        return refused("holds no preset");
    }
    // The claim is judged only after the structure holds, and it is judged on the 32-character
    // class id at offset 8.
    if (auto why =
            presetFileClaimRefusal(owner, std::string_view(*header).substr(kClassIdAt, kClassIdDigits)))
    {
        return refused(std::move(*why));
    }
    // The text starts right after its 4-byte length in the component state.
    return textHead(file, component->first + 4, static_cast<std::size_t>(textLength), owner);
}

// As fxChunkFromBytes, splitWrapperChunk and presetTextOfState read the whole file.
PresetFileHead fxHead(FilePieces& file, bool programName, const PresetOwnerIds& owner)
{
    // 180 bytes are enough for a bank header, the wrapper's two sizes and the text length. For a
    // program file they leave up to 120 chunk bytes.
    const std::optional<std::string> header = file.at(0, kBankHeaderBytes + kWrapperSizesBytes + 4);
    const std::string_view bytes = header ? std::string_view(*header) : std::string_view();
    // The file is taken as a bank only when at least 60 bytes were read.
    const bool bank = bytes.size() >= kFxpHeaderBytes && bytes.substr(kFxMagicAt, 4) == "FBCh";
    const std::size_t headerBytes = bank ? kBankHeaderBytes : kFxpHeaderBytes;
    if (bytes.size() < kFxpHeaderBytes || bytes.substr(0, 4) != "CcnK" ||
        (!bank && bytes.substr(kFxMagicAt, 4) != "FPCh") || bytes.size() < headerBytes)
    {
        // Some hosts save VST3 preset files under a program file's name.
        if (programName && bytes.starts_with("VST3"))
        {
            return vstPresetHead(file, owner);
        }
        return refused("is no VST 2.4 program or bank file with a chunk");
    }
    const auto chunkSize = readBigEndian<int32_t>(bytes, bank ? kBankChunkSizeAt : kProgramChunkSizeAt);
    // Since at least headerBytes were read, the file holds them and the subtraction cannot wrap.
    if (chunkSize < 0 || static_cast<uint64_t>(chunkSize) > file.size() - headerBytes)
    {
        return refused("is no VST 2.4 program or bank file with a chunk");
    }
    // The claim is judged on the fxID at 16.
    if (auto why = presetFileClaimRefusal(owner, readBigEndian<int32_t>(bytes, kFxIdAt)))
    {
        return refused(std::move(*why));
    }
    const std::string_view chunk = bytes.substr(headerBytes);
    // The state bytes are the chunk size less the 16 size bytes, or 0 for a smaller chunk.
    const auto states = static_cast<uint64_t>(chunkSize) -
                        std::min<uint64_t>(static_cast<uint64_t>(chunkSize), kWrapperSizesBytes);
    // Both sizes stay at -1 when fewer than 20 chunk bytes were read, which the check below
    // refuses before the length at 16 is read.
    const auto componentSize =
        chunk.size() >= kWrapperSizesBytes + 4 ? readLittleEndian<int64_t>(chunk, 0) : -1;
    const auto controllerSize =
        chunk.size() >= kWrapperSizesBytes + 4 ? readLittleEndian<int64_t>(chunk, 8) : -1;
    // These are splitWrapperChunk's rules, plus a component of at least 4 bytes whose int32 length
    // equals the component less 4, within the text limit. For a 1000-byte text: chunk 1020, states
    // 1004, component 1004, controller 0, length 1000.
    if (static_cast<std::size_t>(chunkSize) < kWrapperSizesBytes || componentSize < 4 || controllerSize < 0 ||
        static_cast<uint64_t>(componentSize) > states ||
        static_cast<uint64_t>(controllerSize) != states - static_cast<uint64_t>(componentSize) ||
        readLittleEndian<uint32_t>(chunk, kWrapperSizesBytes) != static_cast<uint64_t>(componentSize) - 4 ||
        static_cast<uint64_t>(componentSize) - 4 > kMaxPresetTextBytes)
    {
        return refused("holds a chunk this plug-in does not write");
    }
    // The text starts after the header, the 16 size bytes and its 4-byte length.
    return textHead(file, headerBytes + kWrapperSizesBytes + 4, static_cast<std::size_t>(componentSize - 4),
                    owner);
}
} // namespace

PresetFileHead readPresetFileHead(const std::string& path, const PresetOwnerIds& owner)
{
    FilePieces file(path);
    if (!file.regular())
    {
        return refused(file.refusal());
    }
    // The size comes from the opened file, so an oversized file is refused before any piece is
    // read.
    if (file.size() > kMaxPresetFileBytes)
    {
        return refused("is larger than " + std::to_string(kMaxPresetFileBytes) +
                       " bytes, more than it can hold");
    }
    const std::string extension = platform::lowerExtension(path);
    if (extension == "fxp" || extension == "fxb")
    {
        // Only an .fxp may turn out to hold a VST3 preset; an .fxb that does not parse is refused.
        return fxHead(file, extension == "fxp", owner);
    }
    if (extension == "xmlpreset")
    {
        // An xmlpreset file is the text itself, so the text limit applies to the whole file.
        if (file.size() > kMaxPresetTextBytes)
        {
            return refused("holds a preset longer than " + std::to_string(kMaxPresetTextBytes) + " bytes");
        }
        return textHead(file, 0, static_cast<std::size_t>(file.size()), owner);
    }
    if (extension == "aupreset")
    {
        // This form is read whole, and the head rule is called here only for the category it
        // fills.
        const PresetFileRead read = readPresetFileState(path, owner);
        if (!read.state)
        {
            return refused(read.refusal);
        }
        std::string category;
        presetHeadRefusal(read.state->text, owner, &category);
        return {std::move(category), {}};
    }
    // Every other extension is judged as a VST3 preset file.
    return vstPresetHead(file, owner);
}
} // namespace preset_files
