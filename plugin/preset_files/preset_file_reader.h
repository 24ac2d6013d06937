#pragma once
// The plug-in's preset files, read by one rule on every road that loads one (the editor's Load
// Preset and its preset folder scans, ts_host's --load-preset), so that a file one road takes is
// never one another refuses. By the file name's extension:
//   ".fxp", ".fxb": a VST 2.4 program or bank file with an opaque chunk, the wrapper's chunk as a
//                   VST 2.4 host saves it (the processor's state, then the controller's, which may
//                   be empty); an ".fxp" that is none of these is read as a VST3 preset file, as
//                   some hosts save those under that name;
//   ".aupreset":    a property-list preset (it names no plug-in);
//   ".xmlpreset":   the preset text itself;
//   anything else:  a VST3 preset file.
// The file must be the owner's (isOwnPresetFile) and its preset text a preset of the owner's
// (presetTextRefusal). [any thread]

#include "plugin/preset_files/preset_owner.h"

#include <optional>
#include <string>
#include <string_view>

namespace preset_files
{
struct PresetFileState
{
    std::string text;            // the preset XML
    std::string controllerState; // the controller's state a VST 2.4 chunk carries; else empty
    bool bank = false;           // from a bank file
};

struct PresetFileRead
{
    std::optional<PresetFileState> state;
    // Without a state: why, as words that follow the file's name on one line.
    std::string refusal;
};

// The preset text of a processor state (int32 LE byte count, the text); nothing when the count
// does not fill the state exactly or passes kMaxPresetTextBytes.
std::optional<std::string_view> presetTextOfState(std::string_view state);

// What the bytes of a file with that (lower-case) extension hold for `owner`.
PresetFileRead readPresetFileState(std::string_view bytes, std::string_view extension,
                                   const PresetOwnerIds& owner);
// The same for the file at `path` (UTF-8), read whole (readPresetFileBytes).
PresetFileRead readPresetFileState(const std::string& path, const PresetOwnerIds& owner);
} // namespace preset_files
