/*
 * Writes and reads the processor's state chunk, a little-endian int32 byte count followed by that
 * many bytes of preset text. Both sides hold the count to kMaxPresetTextBytes. The writer checks
 * it before writing anything, and the reader checks it before reading any text.
 */
#include "plugin/protocol/processor_state_chunk.h"

#include "engine/util/preset_text_limit.h"

#include <algorithm>
#include <array>

namespace
{
using namespace vst3;

bool writeAll(IBStream* stream, const void* bytes, int32 size)
{
    int32 written = 0;
    // The stream's interface takes a non-const buffer; it only reads it.
    const tresult result = stream->write(const_cast<void*>(bytes), size, &written);
    // A short write counts as failure, so the caller learns that the chunk is incomplete.
    return result == kResultOk && written == size;
}
} // namespace

bool writeProcessorStateChunk(IBStream* stream, std::string_view text)
{
    if (!stream || text.size() > kMaxPresetTextBytes)
    {
        return false;
    }
    const auto size = static_cast<uint32_t>(text.size());
    // A size of 300 (0x12C) becomes the header bytes 2C 01 00 00.
    const std::array<uint8_t, 4> header = {
        static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>((size >> 8) & 0xFF),
        static_cast<uint8_t>((size >> 16) & 0xFF), static_cast<uint8_t>((size >> 24) & 0xFF)};
    // An empty text writes only the four header bytes.
    return writeAll(stream, header.data(), 4) &&
           (text.empty() || writeAll(stream, text.data(), static_cast<int32>(size)));
}

std::optional<std::string> readProcessorStateChunk(IBStream* stream)
{
    if (!stream)
    {
        return std::nullopt;
    }
    std::array<uint8_t, 4> header{};
    int32 got = 0;
    if (stream->read(header.data(), 4, &got) != kResultOk || got != 4)
    {
        return std::nullopt;
    }
    const auto n = static_cast<int32_t>(
        static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
        (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24));
    // A last header byte of 0x80 or more makes n negative, and such a count is refused here as
    // well.
    if (n < 0 || static_cast<std::size_t>(n) > kMaxPresetTextBytes)
    {
        return std::nullopt;
    }
    // Read in pieces so that a count larger than what the stream holds costs no more memory than
    // the bytes that arrive.
    std::string text;
    std::array<char, 64 * 1024> piece;
    while (static_cast<int32_t>(text.size()) < n)
    {
        const auto want =
            std::min<int32_t>(static_cast<int32_t>(piece.size()), n - static_cast<int32_t>(text.size()));
        got = 0;
        // A failed read or a read of zero bytes ends the loop; without this check an ended stream
        // would loop forever.
        if (stream->read(piece.data(), want, &got) != kResultOk || got <= 0)
        {
            break;
        }
        // The min keeps the text within n even if the stream reports more bytes than it was asked
        // for.
        text.append(piece.data(), static_cast<std::size_t>(std::min(got, want)));
    }
    return text;
}
