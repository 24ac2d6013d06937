#pragma once
// State files: what `ts_host render --save-state` keeps of an instance and `--load-state` restores.
// The file holds the 8 bytes "TSHSTAT1", then the processor's state and the controller's state, each
// as a 64-bit little-endian byte count followed by the bytes, and nothing after them.

#include "vst/host/plugin_instance.h"

#include <cstdint>
#include <optional>
#include <string>

namespace host
{

// Saved whole or not at all (platform::replaceFile). Throws std::runtime_error when the file cannot
// be written.
void writeStateFile(const std::string& path, const PluginState& state);

// Throws std::runtime_error when the file cannot be read, is larger than a preset file can be
// (preset_files::kMaxPresetFileBytes: refused from its size, unread) or is no complete state file.
PluginState readStateFile(const std::string& path);

// Refuses (std::runtime_error naming `path` and why) a state whose processor part is no preset
// text, or one made for another plug-in, by the rule every preset file is held to
// (preset_files::presetTextRefusal), when the plug-in's own state names its plug-in id
// `pluginId`; a plug-in whose state names none checks its states itself.
void refuseStateOfAnotherPlugin(const std::string& path, const PluginState& state,
                                std::optional<int32_t> pluginId);

} // namespace host
