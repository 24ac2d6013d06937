/*
 * Encodes and decodes the controller's state chunk: a four-byte tag, then the version and the
 * name's byte count as little-endian int32s, then the name. controllerStateBytes and
 * controllerStateFromBytes work on bytes in memory. writeControllerState and readControllerState
 * wrap them around an IBStream. The reader first takes the 12-byte header, so it knows how many
 * name bytes to ask for, and leaves anything after the name unread.
 */
#include "plugin/protocol/controller_state_chunk.h"

#include <algorithm>
#include <array>

namespace
{
using namespace vst3;
using controller_state_chunk::kMaxNameBytes;

constexpr std::string_view kTag = "TSct";
constexpr int32_t kVersion = 1;
// The tag, the version and the count, four bytes each.
constexpr std::size_t kHeaderBytes = 12;

void putInt32(std::string& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        // The least significant byte goes first: 0x104 is pushed as 04 01 00 00.
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
}

int32_t int32At(std::string_view bytes, std::size_t offset)
{
    uint32_t bits = 0;
    // Walks from the highest byte down so that each shift places the next lower byte beneath it;
    // the bytes 04 01 00 00 give 0x104.
    for (int i = 3; i >= 0; --i)
    {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return static_cast<int32_t>(bits);
}

// The name's byte count a header gives, or -1 when the header is not one of ours.
int32_t nameBytesOf(std::string_view header)
{
    // Any version from 1 up is accepted, because later versions only append fields after these.
    if (header.size() < kHeaderBytes || header.substr(0, 4) != kTag || int32At(header, 4) < 1)
    {
        return -1;
    }
    const int32_t n = int32At(header, 8);
    return n >= 0 && n <= kMaxNameBytes ? n : -1;
}

// Reads up to `size` bytes; fewer when the stream ends first.
std::string readUpTo(IBStream* stream, int32_t size)
{
    std::string bytes(static_cast<std::size_t>(size), '\0');
    int32_t have = 0;
    while (have < size)
    {
        int32 got = 0;
        // A failed read or a read of zero bytes ends the loop; without this check an ended stream
        // would loop forever.
        if (stream->read(bytes.data() + have, size - have, &got) != kResultOk || got <= 0)
        {
            break;
        }
        // The min keeps the count within `size` even if the stream reports more bytes than it was
        // asked for.
        have += std::min(got, size - have);
    }
    bytes.resize(static_cast<std::size_t>(have));
    return bytes;
}
} // namespace

std::string controllerStateBytes(const ControllerState& state)
{
    std::string bytes;
    if (state.programName.empty())
    {
        return bytes;
    }
    bytes.append(kTag);
    putInt32(bytes, kVersion);
    putInt32(bytes, static_cast<int32_t>(state.programName.size()));
    bytes += state.programName;
    return bytes;
}

std::optional<ControllerState> controllerStateFromBytes(std::string_view bytes)
{
    if (bytes.empty())
    {
        return ControllerState{};
    }
    const int32_t n = nameBytesOf(bytes);
    // nameBytesOf has already ensured at least 12 bytes, so the subtraction cannot wrap. A count
    // of 5 over the four bytes of "Lead" is refused here.
    if (n < 0 || bytes.size() - kHeaderBytes < static_cast<std::size_t>(n))
    {
        return std::nullopt;
    }
    return ControllerState{std::string(bytes.substr(kHeaderBytes, static_cast<std::size_t>(n)))};
}

bool writeControllerState(IBStream* stream, const ControllerState& state)
{
    if (!stream)
    {
        return false;
    }
    std::string bytes = controllerStateBytes(state);
    // An empty state writes nothing and still succeeds, and empty bytes read back as the empty
    // state.
    if (bytes.empty())
    {
        return true;
    }
    int32 written = 0;
    const auto size = static_cast<int32>(bytes.size());
    return stream->write(bytes.data(), size, &written) == kResultOk && written == size;
}

std::optional<ControllerState> readControllerState(IBStream* stream)
{
    if (!stream)
    {
        return std::nullopt;
    }
    std::string bytes = readUpTo(stream, static_cast<int32_t>(kHeaderBytes));
    const int32_t n = nameBytesOf(bytes);
    // On an empty stream n is -1 and the empty bytes read as the empty state. On a bad header
    // nothing more is read and the short bytes are refused.
    if (n > 0)
    {
        bytes += readUpTo(stream, n);
    }
    return controllerStateFromBytes(bytes);
}
