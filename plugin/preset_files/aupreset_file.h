#pragma once
// Property-list presets (".aupreset"): the preset XML is the text of a "string" element that follows
// a "key" element "TSPRESET" in the top "dict" of the root "plist". [UI thread]

#include <string>
#include <string_view>

namespace preset_files
{
// The file the plug-in writes: the program name under "name" and the text under "TSPRESET".
std::string auPresetXml(std::string_view programName, std::string_view text);

// The preset text of a property list; empty when it does not parse, holds no such pair or the text
// is longer than kMaxPresetTextBytes.
std::string presetTextFromAuPreset(std::string_view xml);

// The file forms of the two above; false / empty when the file does not write / read.
bool writeAuPreset(const std::string& path, std::string_view programName, std::string_view text);
std::string readAuPreset(const std::string& path);
} // namespace preset_files
