/*
 * Carries a VST 2.4 plug-in's state through its chunks. chunkOf first checks the program-chunks
 * flag through requireChunks, then asks the dispatcher for the bank or program chunk. vst2State
 * splits the bank chunk into the two stored states, and restoreVst2State joins them with
 * wrapperChunk and hands them over with effSetChunk. writeVst2ProgramFile wraps the program chunk
 * in a program file with the effect's unique id and a program name.
 */
#include "tools/host/vst2_state.h"

#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "tools/host/preset_file.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace host
{
namespace
{
void requireChunks(Vst2Plugin& plugin)
{
    if ((plugin.effect().flags & vst2::effFlagsProgramChunks) == 0)
    {
        throw std::runtime_error("the VST 2.4 plug-in keeps its state in no chunk, which ts_host saves and "
                                 "restores");
    }
}

// The chunk the plug-in hands out for a program (`program`) or its bank; it stays the plug-in's.
std::string_view chunkOf(Vst2Plugin& plugin, bool program)
{
    requireChunks(plugin);
    void* data = nullptr;
    // Index 1 asks for the program chunk and 0 for the bank; the plug-in stores a pointer to its
    // own buffer in `data` and returns the size.
    const auto size = plugin.dispatch(vst2::effGetChunk, program ? 1 : 0, 0, &data);
    // A size of zero or less, or one at or above INT32_MAX, is refused, so the cast to size_t
    // below always gets a positive value that fits in 32 bits.
    if (size <= 0 || size >= INT32_MAX || !data)
    {
        throw std::runtime_error("the VST 2.4 plug-in gave no chunk");
    }
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}
} // namespace

PluginState vst2State(Vst2Plugin& plugin)
{
    const auto states = preset_files::splitWrapperChunk(chunkOf(plugin, false));
    if (!states)
    {
        throw std::runtime_error("the VST 2.4 plug-in's chunk is not a processor's and a controller's state");
    }
    // The split parts are copied into strings, which stay valid once the plug-in's chunk changes
    // or goes away.
    return {std::string(states->component), std::string(states->controller)};
}

void restoreVst2State(Vst2Plugin& plugin, const PluginState& state)
{
    requireChunks(plugin);
    std::string chunk = preset_files::wrapperChunk(state.processor, state.controller);
    if (chunk.size() >= INT32_MAX)
    {
        throw std::runtime_error("the state is larger than a VST 2.4 chunk holds");
    }
    // The size goes in the value argument and the joined bytes in the pointer argument; `chunk`
    // stays alive for the whole call.
    plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
}

void writeVst2ProgramFile(const std::string& path, Vst2Plugin& plugin, const std::string& loadedPreset)
{
    const std::string_view chunk = chunkOf(plugin, true);
    // The limit is written as a subtraction, so the header and the chunk together stay within
    // kMaxPresetFileBytes without adding two sizes that could overflow.
    if (chunk.size() > preset_files::kMaxPresetFileBytes - preset_files::kFxpHeaderBytes)
    {
        throw std::runtime_error("the VST 2.4 plug-in's program chunk is larger than a program file holds");
    }
    char name[256] = {};
    // The zeroed buffer, bounded by strnlen to 255 bytes, cuts a name the plug-in left
    // unterminated.
    plugin.dispatch(vst2::effGetProgramName, 0, 0, name);
    if (!preset_files::writePresetFileBytes(
            path, preset_files::fxpChunkBytes(
                      plugin.effect().uniqueID,
                      programNameForFile(std::string_view(name, strnlen(name, sizeof name - 1)), loadedPreset,
                                         path),
                      chunk)))
    {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace host
