#pragma once
// One entry of the controller's preset list.

#include <cstdint>
#include <string>

struct PresetInfo
{
    std::string name;        // UTF-8, shown in the menu
    std::string category;    // UTF-8, from the preset's XML; may be empty
    std::u16string fileName; // with its extension, without folder
    std::uint64_t hash = 0;  // 64-bit FNV-1a of the preset's XML text
};
