// libFuzzer target: arbitrary bytes as a bank of presets, and every name it gives as a file name.

#include "plugin/preset_files/bank_file.h"
#include "plugin/preset_files/preset_file_names.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto presets = preset_files::readBank(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!presets)
    {
        return 0;
    }
    for (const preset_files::BankPreset& preset : *presets)
    {
        const auto fileName = preset_files::safePresetFileName(preset.name);
        if (fileName && (fileName->find('/') != std::string::npos || *fileName == ".."))
        {
            __builtin_trap(); // a name that could leave the folder
        }
    }
    return 0;
}
