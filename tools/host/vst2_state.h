#pragma once
// A VST 2.4 plug-in's state as ts_host saves and restores it, through the plug-in's chunks (the
// only state the VST 2.4 interface carries whole): `--save-state` and `--load-state` take its bank
// chunk, `--save-preset` writes its program chunk as a program file (.fxp). A state file holds the
// VST3 processor's and controller's states; the VST 2.4 wrapper's chunk is those two states, so
// the same files serve both forms of the plug-in. [main thread]

#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"

#include <string>

namespace host
{

// The plug-in's bank chunk as the two states. Throws std::runtime_error when the plug-in keeps no
// chunk or its chunk is not the wrapper's two states.
PluginState vst2State(Vst2Plugin& plugin);

// Hands the two states to the plug-in as its bank chunk. Throws std::runtime_error when the plug-in
// keeps no chunk.
void restoreVst2State(Vst2Plugin& plugin, const PluginState& state);

// Writes the plug-in's program chunk, with its unique id and its current program's name (else as
// programNameForFile says, `loadedPreset` the preset file the render loaded), as a program file at
// `path`. Throws std::runtime_error when the plug-in keeps no chunk or the file does not write.
void writeVst2ProgramFile(const std::string& path, Vst2Plugin& plugin, const std::string& loadedPreset);

} // namespace host
