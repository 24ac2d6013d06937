#include "plugin/preset_files/preset_owner.h"

#include "engine/util/xml_parse.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace preset_files
{
namespace
{
bool sameDigits(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}
} // namespace

bool isOwnPresetFile(const PresetOwnerIds& owner, PresetFileClaim claim)
{
    if (const int32_t* fxId = std::get_if<int32_t>(&claim))
    {
        return *fxId == owner.vst2UniqueId || (owner.pluginId && *fxId == *owner.pluginId);
    }
    if (!owner.processorClassId)
    {
        return false;
    }
    uint8_t classId[16];
    std::memcpy(classId, owner.processorClassId->data(), sizeof classId);
    return sameDigits(std::get<std::string_view>(claim), vstPresetClassIdText(classId));
}

std::optional<int32_t> pluginIdOfPresetText(std::string_view text)
{
    TiXmlDocument document;
    const TiXmlElement* root = parseXmlText(document, text) ? document.RootElement() : nullptr;
    const char* digits = root ? root->Attribute("pluginId") : nullptr;
    if (!digits)
    {
        return std::nullopt;
    }
    const std::string_view hex(digits);
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), id, 16);
    if (error != std::errc() || end != hex.data() + hex.size() || hex.empty())
    {
        return std::nullopt;
    }
    return static_cast<int32_t>(id);
}
} // namespace preset_files
