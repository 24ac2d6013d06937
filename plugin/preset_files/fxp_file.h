#pragma once
// VST 2.4 program files (".fxp") with an opaque chunk holding one preset XML text:
//   0   "CcnK", int32 BE byte size (the file's length after this field), "FPCh", int32 BE 1,
//   16  int32 BE fxID, int32 BE 1 (version), int32 BE 1 (programs),
//   28  28-byte program name (UTF-8, at most 27 bytes and no half character, zero-filled),
//       56 int32 BE chunk size,
//   60  the chunk: int64 LE component size (text + 4), int64 LE controller size (0),
//       int32 LE text length, the text without terminator (the wrapper's chunk of a processor state
//       and an empty controller state).
// [UI thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace preset_files
{
inline constexpr std::size_t kFxpHeaderBytes = 60;
inline constexpr std::size_t kFxpChunkHeaderBytes = 20;

// The whole file for `text`.
std::string fxpBytes(int32_t fxId, std::string_view programName, std::string_view text);
// The whole file for an opaque program `chunk`, as a VST 2.4 host saves any plug-in's program (the
// header above, the chunk from byte 60). The chunk must be shorter than 2 GiB less the header.
std::string fxpChunkBytes(int32_t fxId, std::string_view programName, std::string_view chunk);

// A VST 2.4 program ("FPCh", header as above) or bank ("FBCh": the same first 28 bytes, 128
// reserved bytes, int32 BE chunk size at 156, the chunk from 160) file with an opaque chunk, as any
// VST 2.4 host saves them.
struct FxChunkFile
{
    bool bank = false;
    int32_t fxId = 0;
    std::string_view chunk; // inside the bytes read
};

// The chunk of such a file; nothing when the bytes are neither kind (parameter lists included) or
// the chunk size does not fit the bytes.
std::optional<FxChunkFile> fxChunkFromBytes(std::string_view bytes);

// The VST 2.4 wrapper's chunk: int64 LE component state size, int64 LE controller state size, the
// component state, the controller state.
struct WrapperChunkStates
{
    std::string_view component;
    std::string_view controller;
};
std::string wrapperChunk(std::string_view component, std::string_view controller);
// Nothing when a size is negative or the two states do not fill the chunk exactly.
std::optional<WrapperChunkStates> splitWrapperChunk(std::string_view chunk);

// The file form of fxpBytes; false when the file does not write. (Files are read by
// readPresetFileState, which takes every program file a VST 2.4 host saves of the plug-in.)
bool writeFxp(const std::string& path, int32_t fxId, std::string_view programName, std::string_view text);
} // namespace preset_files
