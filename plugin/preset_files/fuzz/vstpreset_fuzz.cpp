// libFuzzer target: arbitrary bytes as a VST3 preset file.

#include "plugin/preset_files/vstpreset_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto contents =
        preset_files::readVstPresetBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (contents && contents->text.size() > size)
    {
        __builtin_trap(); // a text can only come from the bytes
    }
    return 0;
}
