#include "tools/host/preset_file.h"

#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <cstring>
#include <stdexcept>

namespace host
{

void writePresetFile(const std::string& path, const vst3::Uid& classId, const PluginState& state)
{
    // The processor's state is the preset text behind its int32 byte count.
    const std::string& chunk = state.processor;
    if (chunk.size() < 4 ||
        static_cast<std::size_t>(preset_files::readLittleEndian<uint32_t>(chunk, 0)) != chunk.size() - 4)
    {
        throw std::runtime_error("the processor's state is no preset text");
    }
    uint8_t id[16];
    std::memcpy(id, classId.bytes, sizeof id);
    if (!preset_files::writeVstPreset(path, id, {}, std::string_view(chunk).substr(4)))
    {
        throw std::runtime_error("cannot write " + path);
    }
}

PluginState readPresetFile(const std::string& path)
{
    const auto contents = preset_files::readVstPreset(path);
    if (!contents)
    {
        throw std::runtime_error("cannot read a preset from " + path);
    }
    PluginState state;
    preset_files::appendLittleEndian<int32_t>(state.processor, static_cast<int32_t>(contents->text.size()));
    state.processor += contents->text;
    return state;
}

} // namespace host
