#pragma once
// Preset files as a host keeps them: `ts_host render --save-preset` writes the processor's state as
// a VST3 preset file (the processor's class id and its state as the component state), and
// `--load-preset` restores an instance from one.

#include "vst/host/plugin_instance.h"

#include <string>

namespace host
{

// Throws std::runtime_error when the state is no preset text chunk or the file cannot be written.
void writePresetFile(const std::string& path, const vst3::Uid& classId, const PluginState& state);

// The state a preset file holds (the processor's state; the controller keeps none in a preset).
// Throws std::runtime_error when the file cannot be read or holds no component state.
PluginState readPresetFile(const std::string& path);

} // namespace host
