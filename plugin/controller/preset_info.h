#pragma once
// One entry of the controller's preset list, and the hash that recognises a preset's text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PresetInfo
{
    std::string name;     // UTF-8, shown in the menu
    std::string category; // UTF-8, from the preset's XML; may be empty
    // With its extension, without folder, byte for byte as the folder listing gave it (UTF-8 on
    // Linux, whatever bytes the file system holds), so that the path built from it names that file.
    std::string fileName;
    uint64_t hash = 0; // presetTextHash of the preset's XML text
    // The values the preset sets, as its "Param" elements hold them: (id, val) in document order;
    // none for a preset in another form, or whose text is no longer a preset.
    std::vector<std::pair<int32_t, std::string>> values;
    // Listed from its file's head: what only the whole text tells (the hash and values) is read
    // when a state is first matched with the list.
    bool unread = false;
};

// 64-bit FNV-1a (published offset basis and prime, one step per byte) of a preset's XML text. A
// restored text that is byte for byte the text the file held is that preset whatever it sets.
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
