/*
 * Builds and reads VST 2.4 program files whose chunk carries one preset text. Writing nests three
 * layers: fxpBytes prefixes the text with its int32 LE length to make the component state,
 * wrapperChunk puts the two int64 LE state sizes in front with an empty controller state, and
 * fxpChunkBytes wraps the 60-byte header around that chunk. Reading goes the other way:
 * fxChunkFromBytes finds the chunk of a program or bank file, and splitWrapperChunk divides it
 * into its two states. Both return views into the bytes passed in, so those bytes must outlive the
 * results.
 */
#include "plugin/preset_files/fxp_file.h"

#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/preset_file_bytes.h"

#include <algorithm>
#include <optional>

namespace preset_files
{
namespace
{
// A 28-byte name field holds at most 27 bytes of name, so at least one zero always follows the
// name.
constexpr std::size_t kProgramNameBytes = 28;
constexpr std::size_t kFxIdAt = 16;
constexpr std::size_t kChunkSizeAt = 56;
constexpr std::size_t kFxMagicAt = 8;
constexpr std::size_t kBankChunkSizeAt = 156;
constexpr std::size_t kBankHeaderBytes = 160;
constexpr std::size_t kWrapperSizesBytes = 16;
} // namespace

std::string fxpChunkBytes(int32_t fxId, std::string_view programName, std::string_view chunk)
{
    const auto chunkSize = static_cast<int32_t>(chunk.size());
    std::string bytes = "CcnK";
    // The size field counts everything after itself: the 52 header bytes past offset 8 plus the
    // chunk. A 1020-byte chunk therefore gives 1072.
    appendBigEndian<int32_t>(bytes, chunkSize + static_cast<int32_t>(kFxpHeaderBytes - 8));
    bytes += "FPCh";
    appendBigEndian<int32_t>(bytes, 1);
    appendBigEndian<int32_t>(bytes, fxId);
    appendBigEndian<int32_t>(bytes, 1);
    appendBigEndian<int32_t>(bytes, 1);
    // Cut on a character's first byte: a host shows no half a character.
    std::size_t kept = std::min(programName.size(), kProgramNameBytes - 1);
    // When the whole name fits (kept equals its size), nothing is cut and no step back is needed.
    // Otherwise a continuation byte (10xxxxxx) at the cut moves the cut back. For 26 'n' + "é" (C3
    // A9), the cut starts at 27 on A9 and steps back to 26, before C3.
    while (kept > 0 && kept < programName.size() &&
           (static_cast<unsigned char>(programName[kept]) & 0xC0) == 0x80)
    {
        --kept;
    }
    std::string name(programName.substr(0, kept));
    name.resize(kProgramNameBytes, '\0');
    bytes += name;
    appendBigEndian<int32_t>(bytes, chunkSize);
    bytes += chunk;
    return bytes;
}

std::string fxpBytes(int32_t fxId, std::string_view programName, std::string_view text)
{
    std::string state;
    appendLittleEndian<int32_t>(state, static_cast<int32_t>(text.size()));
    state += text;
    // A 1000-byte text gives a 1004-byte component state and a 1020-byte chunk (16 size bytes plus
    // the state).
    return fxpChunkBytes(fxId, programName, wrapperChunk(state, {}));
}

std::optional<FxChunkFile> fxChunkFromBytes(std::string_view bytes)
{
    // The 60-byte minimum is checked first so the magic at 8 can be read. A bank's larger header
    // is checked once the kind is known.
    if (bytes.size() < kFxpHeaderBytes || bytes.substr(0, 4) != "CcnK")
    {
        return std::nullopt;
    }
    const std::string_view magic = bytes.substr(kFxMagicAt, 4);
    const bool bank = magic == "FBCh";
    if (!bank && magic != "FPCh")
    {
        return std::nullopt;
    }
    const std::size_t headerBytes = bank ? kBankHeaderBytes : kFxpHeaderBytes;
    if (bytes.size() < headerBytes)
    {
        return std::nullopt;
    }
    const auto chunkSize = readBigEndian<int32_t>(bytes, bank ? kBankChunkSizeAt : kChunkSizeAt);
    // The size is compared with the bytes left after the header, so no addition can overflow.
    // Bytes after the chunk are allowed and ignored.
    if (chunkSize < 0 || static_cast<std::size_t>(chunkSize) > bytes.size() - headerBytes)
    {
        return std::nullopt;
    }
    // For both kinds the fxID is read at offset 16. The chunk is a substring view of `bytes`.
    return FxChunkFile{bank, readBigEndian<int32_t>(bytes, kFxIdAt),
                       bytes.substr(headerBytes, static_cast<std::size_t>(chunkSize))};
}

std::string wrapperChunk(std::string_view component, std::string_view controller)
{
    std::string chunk;
    appendLittleEndian<int64_t>(chunk, static_cast<int64_t>(component.size()));
    appendLittleEndian<int64_t>(chunk, static_cast<int64_t>(controller.size()));
    chunk += component;
    chunk += controller;
    return chunk;
}

std::optional<WrapperChunkStates> splitWrapperChunk(std::string_view chunk)
{
    if (chunk.size() < kWrapperSizesBytes)
    {
        return std::nullopt;
    }
    const auto componentSize = readLittleEndian<int64_t>(chunk, 0);
    const auto controllerSize = readLittleEndian<int64_t>(chunk, 8);
    // Example: sizes 4 and 0 followed by "abcd" leave states = 4. The component fits (4 <= 4) and
    // the controller takes exactly the remaining 0, so the chunk splits.
    const std::size_t states = chunk.size() - kWrapperSizesBytes;
    // Each size is compared with what remains, never added first, so none can wrap the check.
    if (componentSize < 0 || controllerSize < 0 || static_cast<uint64_t>(componentSize) > states ||
        static_cast<uint64_t>(controllerSize) != states - static_cast<std::size_t>(componentSize))
    {
        return std::nullopt;
    }
    const auto component = static_cast<std::size_t>(componentSize);
    return WrapperChunkStates{chunk.substr(kWrapperSizesBytes, component),
                              chunk.substr(kWrapperSizesBytes + component)};
}

bool writeFxp(const std::string& path, int32_t fxId, std::string_view programName, std::string_view text)
{
    // Checked against the text limit before the bytes are built. writePresetFileBytes then checks
    // the whole file against its own limit.
    if (text.size() > kMaxPresetTextBytes)
    {
        return false; // it would not read back
    }
    return writePresetFileBytes(path, fxpBytes(fxId, programName, text));
}
} // namespace preset_files
