// libFuzzer target: arbitrary bytes as a property-list preset.

#include "plugin/preset_files/aupreset_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    preset_files::presetTextFromAuPreset(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
