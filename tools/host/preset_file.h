#pragma once
// Preset files as a host keeps them. `ts_host render --save-preset` writes the processor's state as
// a program file (.fxp) or a VST3 preset file (the processor's class id, its state as the component state,
// and the class's name, vendor and sub-categories as the meta-information); `--load-preset` restores an
// instance from every file the plug-in's own Load Preset takes (preset_files::readPresetFileState): a VST3
// preset file, a VST 2.4 program (.fxp) or bank (.fxb) file with an opaque chunk, which holds the
// VST 2.4 wrapper's chunk, or a property-list preset (.aupreset). A file made for another plug-in,
// or one whose preset text is no XML, is refused whole.

#include "plugin/preset_files/preset_owner.h"
#include "vst/host/plugin_instance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host
{

// The plug-in presets are loaded into or saved for.
struct PresetOwner
{
    // Whose files it takes (the plug-in's own rule): its VST 2.4 unique id, the plug-in id its own
    // state names, and the processor class (none for a VST 2.4 plug-in).
    preset_files::PresetOwnerIds ids;
    std::string name;
    std::string vendor;
    std::string subCategories;
};

// The owner of the first audio module class of a VST3 factory (`classId`); its VST 2.4 unique id is
// the one the plug-in derives from that class id. Its plug-in id is not known yet.
PresetOwner vst3PresetOwner(vst3::IPluginFactory* factory, const vst3::Uid& classId);

// The owner of a VST 2.4 plug-in's files (its unique id and plug-in id) as `--load-preset` meets the
// file at `presetPath`. A VST 2.4 library names no processor class, so a VST3 preset file is taken as
// the plug-in's when the class its header names is one whose VST 2.4 unique id (the id the plug-in
// derives from its class) is the plug-in's; its preset text is then held to the plug-in id as every
// other file's.
PresetOwner vst2PresetOwner(int32_t vst2UniqueId, std::optional<int32_t> pluginId,
                            const std::string& presetPath);

// The plug-in id a processor state names (its preset text's "pluginId"); nothing when it names none.
std::optional<int32_t> pluginIdOfState(std::string_view processorState);

// The name a program file at `path` gives its program: `currentName`, the name the plug-in keeps for
// its current program; else, when the render loaded a preset (`loadedPreset`, its path), that file's
// name, as the plug-in's own Load Preset names the program it loads; else (a state that is no
// program of a name) the saved file's own name, as the plug-in's own Save Preset names what it saves.
// A name is the file's name without folder and extension.
std::string programNameForFile(std::string_view currentName, const std::string& loadedPreset,
                               const std::string& path);

// Writes a program file (.fxp, the chunk a VST 2.4 host saves of the plug-in: both states, named
// as programNameForFile says from the name the controller's state keeps) when the path ends so,
// else a VST3 preset file. Throws std::runtime_error when the state is no preset text
// chunk or the file cannot be written.
void writePresetFile(const std::string& path, const PresetOwner& owner, const PluginState& state,
                     const std::string& loadedPreset);

struct LoadedPreset
{
    PluginState state; // the processor's state, and the controller's from a VST 2.4 chunk
    bool bank = false; // from a bank file (a VST 2.4 plug-in takes it as its bank chunk)
};

// The state a preset file holds, by the file's extension (".fxp", ".fxb", ".aupreset", else a VST3
// preset).
// Throws std::runtime_error, with one line that says why, when the file cannot be read, holds no
// preset, belongs to another plug-in or holds a preset text that is no XML.
LoadedPreset readPresetFile(const std::string& path, const PresetOwner& owner);

} // namespace host
