// libFuzzer target: arbitrary bytes as a preset text, judged whole by the rule every road takes and
// from its head as a preset list reads it (the root element's start tag found by hand, then parsed).

#include "plugin/preset_files/preset_owner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    preset_files::PresetOwnerIds owner;
    owner.pluginId = 0x1234;
    preset_files::presetTextRefusal(text, owner);
    std::string category;
    if (!preset_files::presetHeadRefusal(text, owner, &category) && category.size() > size)
    {
        __builtin_trap(); // a category can only come from the bytes
    }
    return 0;
}
