#pragma once
// The edit controller's state chunk, the bytes a host saves for the controller beside the
// processor's (and the second part of the VST 2.4 chunk):
//   offset 0   4 bytes "TSct"
//   offset 4   int32 little-endian version, 1
//   offset 8   int32 little-endian n, the byte count of the program name
//   offset 12  n bytes: the name a host gave the current program, UTF-8
// A later version appends its fields after these and a reader takes the ones it knows, so each
// reader loads the other's states. A controller with nothing to keep writes no bytes at all, as every
// controller did before it kept a name; no bytes read as that state.

#include "vst/stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace controller_state_chunk
{
// A name longer than this is no name a host gave: such a chunk is refused whole.
inline constexpr int32_t kMaxNameBytes = 4096;
} // namespace controller_state_chunk

struct ControllerState
{
    std::string programName; // empty: the host gave none

    bool operator==(const ControllerState&) const = default;
};

// The chunk's bytes; empty for a state with nothing in it.
std::string controllerStateBytes(const ControllerState& state);
// The state in `bytes`. Nothing (nullopt) for bytes that are not such a chunk: another tag, a
// version below 1, a name count that is negative, above kMaxNameBytes or beyond the bytes.
std::optional<ControllerState> controllerStateFromBytes(std::string_view bytes);

// Writes the chunk to `stream` (nothing for an empty state); false when the stream is null or takes
// fewer bytes than given. [any host thread]
bool writeControllerState(vst3::IBStream* stream, const ControllerState& state);
// Reads a chunk from `stream`, no further than its own fields: what a later version appends stays
// unread. Nothing (nullopt) for a null stream or bytes that are not such a chunk. [any host thread]
std::optional<ControllerState> readControllerState(vst3::IBStream* stream);
