#pragma once
// The processor's state chunk, the bytes a host saves for the processor (and the controller's
// setComponentState, VST 2.4 chunks and vstpreset files carry):
//   offset 0  int32 little-endian n, the byte count of the text
//   offset 4  n bytes: the UTF-8 preset XML, without a terminating zero

#include "vst/stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes the chunk of `text` to `stream`; false when the stream is null, the text is longer than
// kMaxPresetTextBytes (engine/util/preset_text_limit.h) or the stream takes fewer bytes than given. [any host
// thread]
bool writeProcessorStateChunk(vst3::IBStream* stream, std::string_view text);

// Reads a chunk from `stream`. The text is the bytes the stream delivers, at most n of them (a
// stream that ends early gives the shorter text). Nothing (nullopt) when the stream is null, the
// byte count cannot be read whole, or it is negative or above kMaxPresetTextBytes, which is refused
// before any of the text is read. [any host thread]
std::optional<std::string> readProcessorStateChunk(vst3::IBStream* stream);
