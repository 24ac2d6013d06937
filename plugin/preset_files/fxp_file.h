#pragma once
// VST 2.4 program files (".fxp") with an opaque chunk holding one preset XML text:
//   0   "CcnK", int32 BE byte size (the file's length after this field), "FPCh", int32 BE 1,
//   16  int32 BE fxID, int32 BE 1 (version), int32 BE 1 (programs),
//   28  28-byte program name (at most 27 bytes, zero-filled), 56 int32 BE chunk size,
//   60  the chunk: int64 LE component size (text + 4), int64 LE controller size (0),
//       int32 LE text length, the text without terminator.
// [UI thread]

#include <cstdint>
#include <string>
#include <string_view>

namespace preset_files
{
inline constexpr std::size_t kFxpHeaderBytes = 60;
inline constexpr std::size_t kFxpChunkHeaderBytes = 20;

// The whole file for `text`.
std::string fxpBytes(int32_t fxId, std::string_view programName, std::string_view text);

// The preset text of a file's bytes; empty when its fxID is neither accepted id, when a length
// field does not fit the bytes there are, when the chunk holds controller state or when its text
// does not begin "<?x" (a chunk of some other program).
std::string presetTextFromFxp(std::string_view bytes, int32_t acceptedIdA, int32_t acceptedIdB);

// The file forms of the two above; false / empty when the file does not write / read.
bool writeFxp(const std::string& path, int32_t fxId, std::string_view programName, std::string_view text);
std::string readFxp(const std::string& path, int32_t acceptedIdA, int32_t acceptedIdB);
} // namespace preset_files
