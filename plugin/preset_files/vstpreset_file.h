#pragma once
// VST3 preset files (".vstpreset"), the public layout: a 48-byte header ("VST3", int32 LE version
// 1, the class id as 32 upper-case hex digits, int64 LE offset of the chunk list), the data chunks,
// then the chunk list ("List", int32 LE entry count, entries of a 4-character id, int64 LE offset
// and int64 LE size). The plug-in writes two chunks: "Comp", the component state (int32 LE text
// length, then the preset XML text), and "Info", the meta-information XML. [UI thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace preset_files
{
inline constexpr std::size_t kVstPresetHeaderBytes = 48;

struct VstPresetMeta
{
    std::string category;       // "MusicalCategory", left out when empty
    std::string pluginName;     // "PlugInName"
    std::string vendorName;     // "PlugInVendor"
    std::string pluginCategory; // "PlugInCategory": the class's sub-categories ("Fx" for an effect)
};

// The meta-information XML the plug-in writes.
std::string vstPresetMetaInfoXml(const VstPresetMeta& meta);

// The whole file. `classId` is the processor's class id in its 16 bytes, in memory order.
std::string vstPresetBytes(const uint8_t (&classId)[16], const VstPresetMeta& meta, std::string_view text);

struct VstPresetContents
{
    std::string text;     // the component state's preset XML
    std::string category; // the last "MusicalCategory" of the meta-information; may be empty
    std::string classId;  // the header's 32 hexadecimal digits, as the file has them
};

// The header's form of a class id (16 bytes in memory order): 32 upper-case hexadecimal digits of
// its text form.
std::string vstPresetClassIdText(const uint8_t (&classId)[16]);

// What a file's bytes hold; nothing when the header or the chunk list is malformed, a chunk or
// length lies outside the bytes, there is no component state or its text is longer than
// kMaxPresetTextBytes.
std::optional<VstPresetContents> readVstPresetBytes(std::string_view bytes);

// The file forms of the two above; false / nothing when the file does not write / read.
bool writeVstPreset(const std::string& path, const uint8_t (&classId)[16], const VstPresetMeta& meta,
                    std::string_view text);
std::optional<VstPresetContents> readVstPreset(const std::string& path);
} // namespace preset_files
