// libFuzzer target: arbitrary bytes as a preset file in each form, read from the disk as the preset
// list reads a file's head (containers' sizes and offsets, then the text's head).

#include "plugin/preset_files/preset_file_head.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // A folder of this process's own, so that runs side by side never share a file.
    static const std::string folder = []
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path made =
            fs::temp_directory_path(error) / ("ts_file_head_fuzz_" + std::to_string(std::random_device{}()));
        fs::create_directories(made, error);
        return error ? std::string("./") : made.generic_string() + "/";
    }();
    preset_files::PresetOwnerIds owner;
    owner.pluginId = 0x1234;
    for (const char* extension : {"fxp", "fxb", "vstpreset", "aupreset", "xmlpreset"})
    {
        const std::string path = folder + "head." + extension;
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
            const preset_files::PresetFileHead head = preset_files::readPresetFileHead(path, owner);
            if (head.category && head.category->size() > size)
                __builtin_trap(); // a category can only come from the file's bytes
            std::remove(path.c_str());
        }
    }
    return 0;
}
