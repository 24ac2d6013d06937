#include "plugin/preset_files/preset_file_reader.h"

#include "engine/util/preset_text_limit.h"
#include "engine/util/text_helpers.h"
#include "engine/util/xml_parse.h"
#include "platform/paths.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <tinyxml.h>

namespace preset_files
{
namespace
{
PresetFileRead refused(std::string why)
{
    return {std::nullopt, std::move(why)};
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

// The state, once its text is known to be an XML document with a root element.
PresetFileRead taken(std::string_view text, std::string_view controllerState, bool bank)
{
    TiXmlDocument document;
    if (!parseXmlText(document, text) || document.RootElement() == nullptr)
    {
        return refused("holds a preset that is no valid XML");
    }
    return {PresetFileState{std::string(text), std::string(controllerState), bank}, {}};
}

PresetFileRead readVstPresetState(std::string_view bytes, const PresetOwnerIds& owner)
{
    const auto contents = readVstPresetBytes(bytes);
    if (!contents)
    {
        return refused("holds no preset");
    }
    if (!isOwnPresetFile(owner, std::string_view(contents->classId)))
    {
        return refused("is a preset of another plug-in (class " + printableAscii(contents->classId) + ")");
    }
    return taken(contents->text, {}, false);
}

PresetFileRead readFxState(std::string_view bytes, std::string_view extension, const PresetOwnerIds& owner)
{
    const auto file = fxChunkFromBytes(bytes);
    if (!file)
    {
        // Some hosts save VST3 preset files under a program file's name.
        if (extension == "fxp" && readVstPresetBytes(bytes))
        {
            return readVstPresetState(bytes, owner);
        }
        return refused("is no VST 2.4 program or bank file with a chunk");
    }
    if (!isOwnPresetFile(owner, file->fxId))
    {
        return refused("was made for another plug-in (its id " + hexId(file->fxId) + ", this plug-in's " +
                       hexId(owner.vst2UniqueId) + (owner.pluginId ? " or " + hexId(*owner.pluginId) : "") +
                       ")");
    }
    const auto states = splitWrapperChunk(file->chunk);
    const auto text = states ? presetTextOfState(states->component) : std::nullopt;
    if (!text)
    {
        return refused("holds a chunk this plug-in does not write");
    }
    return taken(*text, states->controller, file->bank);
}
} // namespace

std::optional<std::string_view> presetTextOfState(std::string_view state)
{
    if (state.size() < 4 ||
        static_cast<std::size_t>(readLittleEndian<uint32_t>(state, 0)) != state.size() - 4 ||
        state.size() - 4 > kMaxPresetTextBytes)
    {
        return std::nullopt;
    }
    return state.substr(4);
}

PresetFileRead readPresetFileState(std::string_view bytes, std::string_view extension,
                                   const PresetOwnerIds& owner)
{
    if (extension == "fxp" || extension == "fxb")
    {
        return readFxState(bytes, extension, owner);
    }
    if (extension == "aupreset")
    {
        const std::string text = presetTextFromAuPreset(bytes);
        return text.empty() ? refused("holds no preset") : taken(text, {}, false);
    }
    return readVstPresetState(bytes, owner);
}

PresetFileRead readPresetFileState(const std::string& path, const PresetOwnerIds& owner)
{
    const std::optional<std::string> bytes = readPresetFileBytes(path);
    if (!bytes)
    {
        return refused("cannot be read");
    }
    return readPresetFileState(*bytes, platform::lowerExtension(path), owner);
}
} // namespace preset_files
