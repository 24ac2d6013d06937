#pragma once
// State files: what `ts_host render --save-state` keeps of an instance and `--load-state` restores.
// The file holds the 8 bytes "TSHSTAT1", then the processor's state and the controller's state, each
// as a 64-bit little-endian byte count followed by the bytes, and nothing after them.

#include "vst/host/plugin_instance.h"

#include <string>

namespace host
{

// Saved whole or not at all (platform::replaceFile). Throws std::runtime_error when the file cannot
// be written.
void writeStateFile(const std::string& path, const PluginState& state);

// Throws std::runtime_error when the file cannot be read, is larger than a preset file can be
// (preset_files::kMaxPresetFileBytes: refused from its size, unread) or is no complete state file.
PluginState readStateFile(const std::string& path);

} // namespace host
