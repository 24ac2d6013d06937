#pragma once
// What a list of presets reads of a preset file: the container's headers and the first bytes of its
// preset text, never the whole file, so that listing a folder costs what its names cost whatever the
// files hold. The file is held to readPresetFileState's rule as far as those bytes show it: its
// container, whose it is, its text's length, and the text whole (presetTextRefusal) when it is no
// longer than kPresetHeadBytes, else its root element (presetHeadRefusal): that a longer text parses
// to its end is left to the load, which reads the file whole. A form without headers to read
// (".aupreset", whose text is escaped) is read whole. [any thread]

#include "plugin/preset_files/preset_owner.h"

#include <cstddef>
#include <optional>
#include <string>

namespace preset_files
{
// The most of a preset text the list reads: room for any root element's start tag the plug-in
// writes (its id, the program's name and category).
inline constexpr std::size_t kPresetHeadBytes = 64 * 1024;

struct PresetFileHead
{
    // The root element's "category" (empty when it has none); nothing when the file is refused.
    std::optional<std::string> category;
    // Without a category: why, as words that follow the file's name on one line.
    std::string refusal;
};

// The head of the file at `path` (UTF-8), by its lower-case extension as readPresetFileState reads
// the file.
PresetFileHead readPresetFileHead(const std::string& path, const PresetOwnerIds& owner);
} // namespace preset_files
