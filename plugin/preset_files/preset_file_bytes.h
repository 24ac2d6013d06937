#pragma once
// Whole-file reads and writes of preset files, bounded and without losing what was there. Paths are
// UTF-8. [UI thread]

#include "engine/util/preset_text_limit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace preset_files
{
// A preset file holds one text of at most kMaxPresetTextBytes with a little framing around it
// (headers, names, a meta-information block, the controller's few bytes). A file larger than this
// is refused unread, and none this large is written, since it would not read back.
inline constexpr std::size_t kMaxPresetFileBytes = kMaxPresetTextBytes + 1024u * 1024u;

// The file's bytes; nothing when it does not open, is not a regular file or is larger than
// `limit` (a file too large is refused from its size, unread). Without bytes, `refusal` (when
// given) says why, as words that follow the file's name on one line.
std::optional<std::string> readPresetFileBytes(const std::string& path, std::string* refusal = nullptr,
                                               std::size_t limit = kMaxPresetFileBytes);

// Writes the bytes to a temporary file beside `path` and puts it in the place of `path`
// (platform::replaceFile), so a failed write leaves the previous file whole. False when there are
// more than kMaxPresetFileBytes (nothing is written) or any step fails (the temporary file is
// removed).
bool writePresetFileBytes(const std::string& path, std::string_view bytes);
} // namespace preset_files
