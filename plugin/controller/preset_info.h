#pragma once
// One entry of the controller's preset list, and the hash that recognises a preset's text.

#include <cstdint>
#include <string>
#include <string_view>

struct PresetInfo
{
    std::string name;        // UTF-8, shown in the menu
    std::string category;    // UTF-8, from the preset's XML; may be empty
    std::u16string fileName; // with its extension, without folder
    uint64_t hash = 0;       // presetTextHash of the preset's XML text
};

// 64-bit FNV-1a (published offset basis and prime, one step per byte) of a preset's XML text. A
// restored text finds its listed preset only when it is byte for byte the text the file held.
constexpr uint64_t presetTextHash(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}
