// libFuzzer target: arbitrary bytes as a VST3 preset file, its class id judged by the rule that
// takes only the plug-in's own files, and its text read for the plug-in id it names.

#include "plugin/preset_files/preset_owner.h"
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
    if (contents)
    {
        preset_files::PresetOwnerIds owner;
        owner.processorClassId.emplace();
        preset_files::isOwnPresetFile(owner, std::string_view(contents->classId));
        preset_files::pluginIdOfPresetText(contents->text);
    }
    return 0;
}
