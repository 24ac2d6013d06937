#include "tools/host/preset_file.h"

#include "engine/util/preset_text_limit.h"
#include "engine/util/xml_parse.h"
#include "platform/paths.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <tinyxml.h>

#include <cstring>
#include <stdexcept>

namespace host
{
namespace
{

// The preset text of a state chunk (int32 LE byte count, the text); nothing when the count does
// not fill the chunk exactly or passes the one limit of every preset text.
std::optional<std::string_view> presetTextOf(std::string_view state)
{
    if (state.size() < 4 ||
        static_cast<std::size_t>(preset_files::readLittleEndian<uint32_t>(state, 0)) != state.size() - 4 ||
        state.size() - 4 > kMaxPresetTextBytes)
    {
        return std::nullopt;
    }
    return state.substr(4);
}

// Refuses a preset text that is no XML document with a root element.
void requireXml(const std::string& path, std::string_view text)
{
    TiXmlDocument document;
    if (!parseXmlText(document, text) || document.RootElement() == nullptr)
    {
        throw std::runtime_error(path + " holds a preset that is no valid XML");
    }
}

std::string hexId(int32_t id)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4)
    {
        text += kHex[(static_cast<uint32_t>(id) >> shift) & 0xF];
    }
    return text;
}

LoadedPreset readFxFile(const std::string& path, std::string_view bytes, const PresetOwner& owner)
{
    const auto file = preset_files::fxChunkFromBytes(bytes);
    if (!file)
    {
        throw std::runtime_error(path + " is no VST 2.4 program or bank file with a chunk");
    }
    if (!preset_files::isOwnPresetFile(owner.ids, file->fxId))
    {
        throw std::runtime_error(path + " was made for another plug-in (its id " + hexId(file->fxId) +
                                 ", this plug-in's " + hexId(owner.ids.vst2UniqueId) +
                                 (owner.ids.pluginId ? " or " + hexId(*owner.ids.pluginId) : "") + ")");
    }
    const auto states = preset_files::splitWrapperChunk(file->chunk);
    const auto text = states ? presetTextOf(states->component) : std::nullopt;
    if (!text)
    {
        throw std::runtime_error(path + " holds a chunk this plug-in does not write");
    }
    requireXml(path, *text);
    return {{std::string(states->component), std::string(states->controller)}, file->bank};
}

LoadedPreset readVstPresetFile(const std::string& path, std::string_view bytes, const PresetOwner& owner)
{
    const auto contents = preset_files::readVstPresetBytes(bytes);
    if (!contents)
    {
        throw std::runtime_error("cannot read a preset from " + path);
    }
    if (!preset_files::isOwnPresetFile(owner.ids, std::string_view(contents->classId)))
    {
        throw std::runtime_error(path + " is a preset of another plug-in (class " + contents->classId + ")");
    }
    requireXml(path, contents->text);
    LoadedPreset loaded;
    preset_files::appendLittleEndian<int32_t>(loaded.state.processor,
                                              static_cast<int32_t>(contents->text.size()));
    loaded.state.processor += contents->text;
    return loaded;
}

} // namespace

PresetOwner vst3PresetOwner(vst3::IPluginFactory* factory, const vst3::Uid& classId)
{
    PresetOwner owner;
    owner.ids.processorClassId.emplace();
    std::memcpy(owner.ids.processorClassId->data(), classId.bytes, sizeof classId.bytes);
    owner.ids.vst2UniqueId =
        MyVstPluginFactory::Vst2UniqueIdOf(reinterpret_cast<const vst3::char8*>(classId.bytes));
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
        if (factory->getFactoryInfo(&info) == vst3::kResultOk)
        {
            owner.vendor.assign(info.vendor, strnlen(info.vendor, sizeof info.vendor));
        }
    }
    return owner;
}

std::optional<int32_t> pluginIdOfState(std::string_view processorState)
{
    const auto text = presetTextOf(processorState);
    return text ? preset_files::pluginIdOfPresetText(*text) : std::nullopt;
}

void writePresetFile(const std::string& path, const PresetOwner& owner, const PluginState& state)
{
    const auto text = presetTextOf(state.processor);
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
    const std::optional<std::string> bytes = preset_files::readPresetFileBytes(path);
    if (!bytes)
    {
        throw std::runtime_error("cannot read a preset from " + path);
    }
    const std::string extension = platform::lowerExtension(path);
    if (extension == "fxp" || extension == "fxb")
    {
        return readFxFile(path, *bytes, owner);
    }
    return readVstPresetFile(path, *bytes, owner);
}

} // namespace host
