/*
 * Writes and reads the state file as a tag and two length-prefixed records, and checks a loaded
 * state against the plug-in it is meant for. writeStateFile builds the whole byte string first and
 * hands it to platform::replaceFile in one call. readStateFile walks the same layout with
 * takeSized and accepts the file only when both records are present and nothing follows them.
 */
#include "tools/host/state_file.h"

#include "platform/paths.h"
#include "platform/replace_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/preset_owner.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace host
{
namespace
{
constexpr std::string_view kMagic = "TSHSTAT1";

void appendSized(std::string& out, const std::string& bytes)
{
    uint64_t size = bytes.size();
    // Least significant byte first: a 300-byte record gets the prefix 2C 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
    {
        out.push_back(static_cast<char>(size & 0xFF));
        size >>= 8;
    }
    out += bytes;
}

// Takes one sized record from the front of `rest`; false when `rest` is too short for it.
bool takeSized(std::string_view& rest, std::string& bytes)
{
    if (rest.size() < 8)
    {
        return false;
    }
    uint64_t size = 0;
    // Rebuilds the little-endian count from the highest byte down, the reverse of appendSized.
    for (int i = 7; i >= 0; --i)
    {
        size = size << 8 | static_cast<unsigned char>(rest[static_cast<std::size_t>(i)]);
    }
    rest.remove_prefix(8);
    // The count is checked against what is left before any copy, so a damaged or cut-off count
    // makes the read fail instead of reaching past the buffer.
    if (size > rest.size())
    {
        return false;
    }
    bytes.assign(rest.substr(0, static_cast<std::size_t>(size)));
    rest.remove_prefix(static_cast<std::size_t>(size));
    return true;
}
} // namespace

void writeStateFile(const std::string& path, const PluginState& state)
{
    std::string bytes(kMagic);
    appendSized(bytes, state.processor);
    appendSized(bytes, state.controller);
    std::string error;
    if (!platform::replaceFile(path, bytes, &error))
    {
        throw std::runtime_error("cannot write " + path + ": " + error);
    }
}

PluginState readStateFile(const std::string& path)
{
    // A state is one preset text and the controller's few bytes: a file larger than a preset file
    // can be is refused from its size, unread.
    std::string refusal;
    const std::optional<std::string> bytes = preset_files::readPresetFileBytes(path, &refusal);
    if (!bytes)
    {
        throw std::runtime_error("cannot read the state file " + path + ": it " + refusal);
    }
    std::string_view rest(*bytes);
    PluginState state;
    bool whole = rest.starts_with(kMagic);
    if (whole)
    {
        rest.remove_prefix(kMagic.size());
        // Stops at the first record that does not fit; bytes left after the controller's record
        // also make the file incomplete.
        whole = takeSized(rest, state.processor) && takeSized(rest, state.controller) && rest.empty();
    }
    if (!whole)
    {
        throw std::runtime_error(path + " is no complete ts_host state file");
    }
    return state;
}

void refuseStateOfAnotherPlugin(const std::string& path, const PluginState& state,
                                std::optional<int32_t> pluginId)
{
    if (!pluginId)
    {
        return;
    }
    preset_files::PresetOwnerIds owner;
    owner.pluginId = pluginId;
    const std::optional<std::string_view> text = preset_files::presetTextOfState(state.processor);
    // A processor state with no preset text is refused as well, with a message such as "the state
    // file x holds no preset text".
    const std::optional<std::string> refusal = text ? preset_files::presetTextRefusal(*text, owner)
                                                    : std::optional<std::string>("holds no preset text");
    if (refusal)
    {
        throw std::runtime_error("the state file " + path + " " + *refusal);
    }
}

} // namespace host
