#pragma once
// Whose preset files the plug-in takes. Every road that reads a foreign preset file (the
// controller's preset commands and preset folder scans, ts_host's --load-preset) asks this one
// rule, so a file one of them takes is never one another refuses. A preset made for another
// plug-in names parameters by handles that mean something else here: applying it would change
// this plug-in's values into nonsense. [any thread]

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace preset_files
{
// What the plug-in's own preset files carry of it.
struct PresetOwnerIds
{
    int32_t vst2UniqueId = 0; // the fxID of the program and bank files it writes
    // The factory document's plug-in id, which program files may carry as their fxID instead;
    // nothing when the reader does not know it.
    std::optional<int32_t> pluginId;
    // The processor's class id (16 bytes in memory order), named in a VST3 preset's header;
    // nothing when the reader takes no VST3 presets.
    std::optional<std::array<uint8_t, 16>> processorClassId;
};

// What a preset file names of the plug-in it was made for: a VST 2.4 program or bank file's fxID,
// or the 32 hexadecimal digits of a VST3 preset file's class id, as its header has them.
using PresetFileClaim = std::variant<int32_t, std::string_view>;

// True when a file making that claim is the owner's: an fxID that is its VST 2.4 unique id or its
// plug-in id; a class id that is its processor's, its digits compared without regard to case.
bool isOwnPresetFile(const PresetOwnerIds& owner, PresetFileClaim claim);
// Why a file making that claim is not the owner's, as words that follow the file's name on one
// line; nothing when it is.
std::optional<std::string> presetFileClaimRefusal(const PresetOwnerIds& owner, PresetFileClaim claim);

// The plug-in id a preset text names: its root element's "pluginId", eight hexadecimal digits as
// the plug-in writes it; nothing when the text does not parse or names none.
std::optional<int32_t> pluginIdOfPresetText(std::string_view text);

// The one rule of what a preset text is, on every road a file takes: an XML document (its nesting
// bounded) with one root element, "Preset" (or "Parameters", its older name), whose "pluginId",
// when it has one, is eight hexadecimal digits naming the owner's plug-in id (any, when the owner's
// is not known). A text that names no plug-in is an older one of the plug-in's own. Nothing when the
// text is such a preset; else why not, as words that follow the file's name on one line.
std::optional<std::string> presetTextRefusal(std::string_view text, const PresetOwnerIds& owner);

// The same rule read from the first bytes of a text, up to the end of its root element's start
// tag, for a list that reads no more of each file: nothing more is known of the rest. A start tag
// that does not end within `head` is refused. `category` (when given) takes the root's "category".
std::optional<std::string> presetHeadRefusal(std::string_view head, const PresetOwnerIds& owner,
                                             std::string* category = nullptr);
} // namespace preset_files
