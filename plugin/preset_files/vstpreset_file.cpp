/*
 * Writes and reads VST3 preset files. vstPresetBytes lays down the header with a zero list offset,
 * then the length-prefixed text as Comp, the meta-information XML as Info and the two-entry list,
 * and last patches the list's offset into the header. readVstPresetBytes checks the header and
 * list bounds, keeps the first Comp and last Info chunk, then pulls the category out of Info. The
 * file forms wrap both around whole-file writes and reads.
 */
#include "plugin/preset_files/vstpreset_file.h"

#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "vst/types.h"

#include <tinyxml2.h>

#include <cstring>

namespace preset_files
{
namespace
{
// The 4 bytes of "VST3", 4 of version and 32 hex digits put the list offset at 40.
constexpr std::size_t kListOffsetAt = 40;
// The list header is "List" plus an int32 count; each entry is a 4-character id, an int64 offset
// and an int64 size.
constexpr std::size_t kListHeaderBytes = 8;
constexpr std::size_t kListEntryBytes = 20;

void appendAttribute(tinyxml2::XMLElement& metaInfo, const char* id, const std::string& value,
                     const char* flags)
{
    tinyxml2::XMLElement* attribute = metaInfo.InsertNewChildElement("Attribute");
    attribute->SetAttribute("id", id);
    attribute->SetAttribute("value", value.c_str());
    attribute->SetAttribute("type", "string");
    attribute->SetAttribute("flags", flags);
}

// Returns empty when the text does not parse or has no MetaInfo root. With several MusicalCategory
// attributes the last one wins, and one without a value gives empty.
std::string categoryOf(std::string_view metaInfo)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(metaInfo.data(), metaInfo.size()) != tinyxml2::XML_SUCCESS)
    {
        return {};
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("MetaInfo");
    std::string category;
    for (const tinyxml2::XMLElement* attribute = root ? root->FirstChildElement("Attribute") : nullptr;
         attribute; attribute = attribute->NextSiblingElement("Attribute"))
    {
        const char* id = attribute->Attribute("id");
        if (id && std::strcmp(id, "MusicalCategory") == 0)
        {
            const char* value = attribute->Attribute("value");
            category = value ? value : "";
        }
    }
    return category;
}
} // namespace

std::string vstPresetMetaInfoXml(const VstPresetMeta& meta)
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* metaInfo = document.NewElement("MetaInfo");
    document.InsertEndChild(metaInfo);
    appendAttribute(*metaInfo, "MediaType", "VstPreset", "writeProtected");
    appendAttribute(*metaInfo, "PlugInCategory", meta.pluginCategory, "writeProtected");
    appendAttribute(*metaInfo, "PlugInName", meta.pluginName, "writeProtected");
    appendAttribute(*metaInfo, "PlugInVendor", meta.vendorName, "writeProtected");
    // Left out when empty, so the XML then carries four attributes instead of five; its empty
    // flags leave it editable.
    if (!meta.category.empty())
    {
        appendAttribute(*metaInfo, "MusicalCategory", meta.category, "");
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating null, so one less keeps it out of the string.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

std::string vstPresetClassIdText(const uint8_t (&classId)[16])
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The header holds the id's text order on every platform, so a preset saved on one opens on the
    // other.
    const vst3::Uid textOrder = vst3::uidInTextOrder(reinterpret_cast<const vst3::char8*>(classId));
    std::string text;
    // Two upper-case digits per byte, high nibble first: byte 0xAB gives "AB".
    for (const vst3::char8 c : textOrder.bytes)
    {
        const auto b = static_cast<uint8_t>(c);
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

std::string vstPresetBytes(const uint8_t (&classId)[16], const VstPresetMeta& meta, std::string_view text)
{
    std::string bytes = "VST3";
    appendLittleEndian<int32_t>(bytes, 1);
    bytes += vstPresetClassIdText(classId);
    // Remembered (it is 40) so the eight zero bytes written next can be overwritten in place.
    const std::size_t listOffsetAt = bytes.size();
    appendLittleEndian<int64_t>(bytes, 0); // the list's offset, once known

    const std::size_t componentAt = bytes.size();
    appendLittleEndian<int32_t>(bytes, static_cast<int32_t>(text.size()));
    bytes += text;
    const std::size_t metaInfoAt = bytes.size();
    bytes += vstPresetMetaInfoXml(meta);
    const std::size_t listAt = bytes.size();

    bytes += "List";
    appendLittleEndian<int32_t>(bytes, 2);
    bytes += "Comp";
    appendLittleEndian<int64_t>(bytes, static_cast<int64_t>(componentAt));
    // Comp's size counts its 4-byte length too: a 70-byte text makes a 74-byte chunk from 48, and
    // Info starts at 122.
    appendLittleEndian<int64_t>(bytes, static_cast<int64_t>(metaInfoAt - componentAt));
    bytes += "Info";
    appendLittleEndian<int64_t>(bytes, static_cast<int64_t>(metaInfoAt));
    appendLittleEndian<int64_t>(bytes, static_cast<int64_t>(listAt - metaInfoAt));

    std::string listOffset;
    appendLittleEndian<int64_t>(listOffset, static_cast<int64_t>(listAt));
    bytes.replace(listOffsetAt, listOffset.size(), listOffset);
    return bytes;
}

std::optional<VstPresetContents> readVstPresetBytes(std::string_view bytes)
{
    // Anything shorter than the header or without the "VST3" magic is refused before any offset is
    // read.
    if (bytes.size() < kVstPresetHeaderBytes || bytes.substr(0, 4) != "VST3")
    {
        return std::nullopt;
    }
    // Offsets and sizes are compared with what remains of the bytes, never added first, so no
    // field can wrap a check.
    const auto listOffset = readLittleEndian<int64_t>(bytes, kListOffsetAt);
    // The offset must lie past the header and leave the list's 8-byte header inside the bytes; the
    // size is at least 48 here, so the subtraction cannot wrap.
    if (listOffset < static_cast<int64_t>(kVstPresetHeaderBytes) ||
        static_cast<uint64_t>(listOffset) > bytes.size() - kListHeaderBytes)
    {
        return std::nullopt;
    }
    const std::string_view list = bytes.substr(static_cast<std::size_t>(listOffset));
    const auto count = readLittleEndian<int32_t>(list, 4);
    // Dividing the room left by the entry size bounds the count without multiplying it: a 48-byte
    // list holds (48 - 8) / 20 = 2 entries.
    if (list.substr(0, 4) != "List" || count < 0 ||
        static_cast<uint64_t>(count) > (list.size() - kListHeaderBytes) / kListEntryBytes)
    {
        return std::nullopt;
    }

    std::optional<VstPresetContents> contents;
    std::string_view metaInfo;
    for (int32_t i = 0; i < count; ++i)
    {
        const std::size_t at = kListHeaderBytes + static_cast<std::size_t>(i) * kListEntryBytes;
        const std::string_view id = list.substr(at, 4);
        const auto offset = readLittleEndian<int64_t>(list, at + 4);
        const auto size = readLittleEndian<int64_t>(list, at + 12);
        // The offset is checked against the size first, so the subtraction in the size check stays
        // non-negative.
        if (offset < 0 || size < 0 || static_cast<uint64_t>(offset) > bytes.size() ||
            static_cast<uint64_t>(size) > bytes.size() - static_cast<std::size_t>(offset))
        {
            return std::nullopt;
        }
        const std::string_view data =
            bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
        // Only the first Comp chunk is taken and any later one is skipped, while each Info chunk
        // replaces the one before.
        if (id == "Comp" && !contents)
        {
            if (data.size() < 4)
            {
                return std::nullopt;
            }
            const auto textLength = readLittleEndian<int32_t>(data, 0);
            // The length must fit in the chunk after its own 4 bytes and stay within
            // kMaxPresetTextBytes, the same cap writeVstPreset keeps.
            if (textLength < 0 || static_cast<std::size_t>(textLength) > data.size() - 4 ||
                static_cast<std::size_t>(textLength) > kMaxPresetTextBytes)
            {
                return std::nullopt;
            }
            // The class id is the header's 32 digits as stored, case untouched; the category is
            // filled in after the loop.
            contents = VstPresetContents{std::string(data.substr(4, static_cast<std::size_t>(textLength))),
                                         {},
                                         std::string(bytes.substr(8, 32))};
        }
        else if (id == "Info")
        {
            metaInfo = data;
        }
    }
    // Info is parsed only after every entry is read, so its place in the list relative to Comp
    // does not matter. With no Comp chunk the result is nothing, whatever Info holds.
    if (contents && !metaInfo.empty())
    {
        contents->category = categoryOf(metaInfo);
    }
    return contents;
}

bool writeVstPreset(const std::string& path, const uint8_t (&classId)[16], const VstPresetMeta& meta,
                    std::string_view text)
{
    if (text.size() > kMaxPresetTextBytes)
    {
        return false; // would not read back
    }
    return writePresetFileBytes(path, vstPresetBytes(classId, meta, text));
}

std::optional<VstPresetContents> readVstPreset(const std::string& path)
{
    const std::optional<std::string> bytes = readPresetFileBytes(path);
    // A file that cannot be read gives nothing, the same as malformed bytes.
    return bytes ? readVstPresetBytes(*bytes) : std::nullopt;
}
} // namespace preset_files
