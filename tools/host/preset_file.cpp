/*
 * Builds the owner that preset files are checked against, either from a VST3 factory or from a VST
 * 2.4 id plus the header of the file being loaded, and moves plug-in state to and from preset
 * files. writePresetFile chooses an .fxp program chunk or a VST3 preset by the path's extension.
 * readPresetFile rebuilds the processor state as a 32-bit little-endian length followed by the
 * preset text.
 */
#include "tools/host/preset_file.h"

#include "platform/paths.h"
#include "platform/readable_file.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/vstpreset_file.h"
#include "plugin/protocol/controller_state_chunk.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace host
{
PresetOwner vst3PresetOwner(vst3::IPluginFactory* factory, const vst3::Uid& classId)
{
    PresetOwner owner;
    owner.ids.processorClassId.emplace();
    std::memcpy(owner.ids.processorClassId->data(), classId.bytes, sizeof classId.bytes);
    // The VST 2.4 id is derived from the same 16 class-id bytes, so both ids name one plug-in.
    owner.ids.vst2UniqueId =
        MyVstPluginFactory::Vst2UniqueIdOf(reinterpret_cast<const vst3::char8*>(classId.bytes));
    // The loop never breaks: if several descriptions share the id, the last one's name, vendor and
    // sub-categories stay.
    for (const ClassDescription& description : describeClasses(factory))
    {
        if (std::memcmp(description.cid.bytes, classId.bytes, sizeof classId.bytes) == 0)
        {
            owner.name = description.name;
            owner.vendor = description.vendor;
            owner.subCategories = description.subCategories;
        }
    }
    if (owner.vendor.empty())
    {
        vst3::PFactoryInfo info{};
        // strnlen bounds the copy to the field, so a vendor filling it without a terminator is
        // still taken whole.
        if (factory->getFactoryInfo(&info) == vst3::kResultOk)
        {
            owner.vendor.assign(info.vendor, strnlen(info.vendor, sizeof info.vendor));
        }
    }
    return owner;
}

PresetOwner vst2PresetOwner(int32_t vst2UniqueId, std::optional<int32_t> pluginId,
                            const std::string& presetPath)
{
    PresetOwner owner;
    owner.ids.vst2UniqueId = vst2UniqueId;
    owner.ids.pluginId = pluginId;
    // The header's class id: 32 hexadecimal digits of its text order after "VST3" and the version.
    constexpr std::size_t kClassIdAt = 8;
    std::string header(preset_files::kVstPresetHeaderBytes, '\0');
    platform::ReadableFile file(presetPath);
    // A short read, or any file not starting with "VST3" (an .fxp or .aupreset), leaves the owner
    // with no class id.
    if (file.read(header.data(), header.size()) != static_cast<int64_t>(header.size()) ||
        !header.starts_with("VST3"))
    {
        return owner;
    }
    vst3::char8 textOrder[16];
    // Byte i comes from the two hex digits at 8 + 2i, for example "4A" giving 0x4A; any non-hex
    // pair gives up.
    for (std::size_t i = 0; i < sizeof textOrder; ++i)
    {
        uint8_t byte = 0;
        const char* digits = header.data() + kClassIdAt + 2 * i;
        const auto [end, error] = std::from_chars(digits, digits + 2, byte, 16);
        if (error != std::errc() || end != digits + 2)
        {
            return owner;
        }
        textOrder[i] = static_cast<vst3::char8>(byte);
    }
    const vst3::Uid classId = vst3::uidFromTextOrder(textOrder);
    // The class id is kept only when its derived VST 2.4 id equals the plug-in's, so a preset for
    // another class stays unowned.
    if (MyVstPluginFactory::Vst2UniqueIdOf(classId.bytes) == vst2UniqueId)
    {
        owner.ids.processorClassId.emplace();
        std::memcpy(owner.ids.processorClassId->data(), classId.bytes, sizeof classId.bytes);
    }
    return owner;
}

std::optional<int32_t> pluginIdOfState(std::string_view processorState)
{
    const auto text = preset_files::presetTextOfState(processorState);
    return text ? preset_files::pluginIdOfPresetText(*text) : std::nullopt;
}

std::string programNameForFile(std::string_view currentName, const std::string& loadedPreset,
                               const std::string& path)
{
    // "Lead" wins; with no name, a loaded "/p/Pad.fxp" gives "Pad"; with neither, saving
    // "out/Mine.fxp" gives "Mine".
    if (!currentName.empty())
    {
        return std::string(currentName);
    }
    return platform::splitPath(loadedPreset.empty() ? path : loadedPreset).name;
}

void writePresetFile(const std::string& path, const PresetOwner& owner, const PluginState& state,
                     const std::string& loadedPreset)
{
    if (platform::lowerExtension(path) == "fxp")
    {
        // The chunk a VST 2.4 host would save of the same plug-in: the wrapper's, of both states.
        const std::string chunk = preset_files::wrapperChunk(state.processor, state.controller);
        // A controller state that does not parse gives an empty name, which falls back to the file
        // names.
        const std::optional<ControllerState> kept = controllerStateFromBytes(state.controller);
        const std::string name =
            programNameForFile(kept ? kept->programName : std::string(), loadedPreset, path);
        // The size is compared by subtraction so that chunk size plus header size cannot overflow.
        if (chunk.size() > preset_files::kMaxPresetFileBytes - preset_files::kFxpHeaderBytes ||
            !preset_files::writePresetFileBytes(
                path, preset_files::fxpChunkBytes(owner.ids.vst2UniqueId, name, chunk)))
        {
            throw std::runtime_error("cannot write " + path);
        }
        return;
    }
    const auto text = preset_files::presetTextOfState(state.processor);
    // A VST3 preset needs both preset text and a class id; a VST 2.4 owner whose header matched no
    // class has none.
    if (!text || !owner.ids.processorClassId)
    {
        throw std::runtime_error("the processor's state is no preset text");
    }
    uint8_t id[16];
    std::memcpy(id, owner.ids.processorClassId->data(), sizeof id);
    if (!preset_files::writeVstPreset(path, id, {"", owner.name, owner.vendor, owner.subCategories}, *text))
    {
        throw std::runtime_error("cannot write " + path);
    }
}

LoadedPreset readPresetFile(const std::string& path, const PresetOwner& owner)
{
    const preset_files::PresetFileRead read = preset_files::readPresetFileState(path, owner.ids);
    if (!read.state)
    {
        throw std::runtime_error(path + " " + read.refusal);
    }
    LoadedPreset loaded;
    // A 1000-byte text becomes the bytes E8 03 00 00 followed by the text.
    preset_files::appendLittleEndian<int32_t>(loaded.state.processor,
                                              static_cast<int32_t>(read.state->text.size()));
    loaded.state.processor += read.state->text;
    // The controller state and bank flag pass through unchanged for the caller to apply.
    loaded.state.controller = read.state->controllerState;
    loaded.bank = read.state->bank;
    return loaded;
}

} // namespace host
