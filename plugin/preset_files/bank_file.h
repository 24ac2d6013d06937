#pragma once
// Banks of presets (".xmlbank"): an XML declaration and a root "Presets" holding one "Preset"
// element per preset, the root element of that preset's XML with its "name" attribute set.
// Written with tinyxml2, read with TinyXML like every other preset text. [UI thread]

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preset_files
{
struct BankPreset
{
    std::string name; // UTF-8; may be anything a bank file says, so never a path as it stands
    std::string text; // the preset's XML
};

// The bank of the given presets, in order; a preset whose text does not parse or has no "Preset"
// element is left out.
std::string bankXml(const std::vector<BankPreset>& presets);

// The presets of a bank: from the first "Preset" child of the first "Presets" element, that element
// and every element after it; the name is "name", else "Name", else empty; the text is a declaration
// and a copy of the element, indented by one blank. Nothing when the text does not parse.
std::optional<std::vector<BankPreset>> readBank(std::string_view xml);

// The file forms: false / nothing when the file does not write / read or parse.
bool writeBank(const std::string& path, const std::vector<BankPreset>& presets);
std::optional<std::vector<BankPreset>> readBankFile(const std::string& path);
} // namespace preset_files
