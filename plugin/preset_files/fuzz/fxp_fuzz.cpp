// libFuzzer target: arbitrary bytes as a VST 2.4 program or bank file.

#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The file's own fxID is accepted, so the fuzzer reaches the chunk whatever id it writes.
    const int32_t id = size >= 20 ? static_cast<int32_t>(uint32_t{data[16]} << 24 | uint32_t{data[17]} << 16 |
                                                         uint32_t{data[18]} << 8 | data[19])
                                  : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string_view extension : {"fxp", "fxb"})
    {
        const preset_files::PresetFileRead read =
            preset_files::readPresetFileState(bytes, extension, {id, std::nullopt, std::nullopt});
        if (read.state && read.state->text.size() + read.state->controllerState.size() > size)
        {
            __builtin_trap(); // the states can only come from the bytes
        }
        if (!read.state && read.refusal.empty())
        {
            __builtin_trap(); // a refusal says why
        }
    }
    // The same bytes as a program or bank file of any plug-in, its chunk split as the wrapper's.
    if (const auto file = preset_files::fxChunkFromBytes(bytes))
    {
        const auto states = preset_files::splitWrapperChunk(file->chunk);
        if (file->chunk.size() > size ||
            (states && states->component.size() + states->controller.size() + 16 != file->chunk.size()))
        {
            __builtin_trap(); // the chunk and its states lie inside the bytes
        }
    }
    return 0;
}
