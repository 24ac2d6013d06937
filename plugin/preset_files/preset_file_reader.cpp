/*
 * Reads the plug-in's preset files by one rule whatever road loads them. readPresetFileState picks
 * a form by the lower-case extension. The container's claim (VST 2.4 id or VST3 class) is checked
 * before the preset text, and the text last through presetTextRefusal in taken. Each failure
 * returns at once as a PresetFileRead with no state and a one-line refusal.
 */
#include "plugin/preset_files/preset_file_reader.h"

#include "engine/util/preset_text_limit.h"
#include "platform/paths.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/vstpreset_file.h"

namespace preset_files
{
namespace
{
// A refusal always has no state; callers tell success from failure by `state` alone.
PresetFileRead refused(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// The state, once its text is a preset of the owner's.
PresetFileRead taken(std::string_view text, std::string_view controllerState, bool bank,
                     const PresetOwnerIds& owner)
{
    // The text is held to the owner's rule last, after the container has been read and claimed, so
    // a foreign container is refused for its claim and not its XML.
    if (std::optional<std::string> refusal = presetTextRefusal(text, owner))
    {
        return refused(std::move(*refusal));
    }
    return {PresetFileState{std::string(text), std::string(controllerState), bank}, {}};
}

// A VST3 preset is refused when its bytes cannot be read, and then when its class is not the
// owner's processor class. It carries no controller state and is never a bank.
PresetFileRead readVstPresetState(std::string_view bytes, const PresetOwnerIds& owner)
{
    const auto contents = readVstPresetBytes(bytes);
    if (!contents)
    {
        return refused("holds no preset");
    }
    if (auto refusal = presetFileClaimRefusal(owner, std::string_view(contents->classId)))
    {
        return refused(std::move(*refusal));
    }
    return taken(contents->text, {}, false, owner);
}

// The bytes are tried as a program or bank with a chunk first. Only an ".fxp" falls back to VST3,
// so a VST3 preset under ".fxb" is refused.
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
    // The fx id may match either the VST 2.4 unique id or the plug-in id (isOwnPresetFile).
    if (auto refusal = presetFileClaimRefusal(owner, file->fxId))
    {
        return refused(std::move(*refusal));
    }
    const auto states = splitWrapperChunk(file->chunk);
    // The chunk must split into processor and controller states, and the processor state must be
    // exactly a length-prefixed text. A chunk failing either gets the same refusal.
    const auto text = states ? presetTextOfState(states->component) : std::nullopt;
    if (!text)
    {
        return refused("holds a chunk this plug-in does not write");
    }
    return taken(*text, states->controller, file->bank, owner);
}
} // namespace

// The count is read as unsigned, so a negative count becomes a huge one that cannot equal the
// rest. For example, a 44-byte state with count 40 gives its last 40 bytes, while count 41 or -5
// gives nothing.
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
        // An empty text counts as no preset, so a property list without one is refused before any
        // XML is parsed.
        return text.empty() ? refused("holds no preset") : taken(text, {}, false, owner);
    }
    if (extension == "xmlpreset")
    {
        // Here the whole file is the text, so its length is held to the same limit that
        // presetTextOfState keeps for a chunk's text.
        if (bytes.size() > kMaxPresetTextBytes)
        {
            return refused("holds a preset longer than " + std::to_string(kMaxPresetTextBytes) + " bytes");
        }
        return taken(bytes, {}, false, owner);
    }
    // Any other extension, ".vstpreset" among them, is read as a VST3 preset file.
    return readVstPresetState(bytes, owner);
}

PresetFileRead readPresetFileState(const std::string& path, const PresetOwnerIds& owner)
{
    std::string why;
    // A file that cannot be read gives readPresetFileBytes's reason as the refusal.
    const std::optional<std::string> bytes = readPresetFileBytes(path, &why);
    if (!bytes)
    {
        return refused(why);
    }
    // The extension is lowered first, so "a.FXP" is read as a program file.
    return readPresetFileState(*bytes, platform::lowerExtension(path), owner);
}
} // namespace preset_files
