#pragma once
// Names of preset files: the name a preset is listed under, and the file a preset name may be
// written to.

#include <optional>
#include <string>
#include <string_view>

namespace preset_files
{
// The preset name of a file name: the extension (with its dot, matched without regard to ASCII
// case) removed from the end only, then a numbering prefix "dddd_" removed when more than a
// character follows it. "0003_Lead.xmlpreset" -> "Lead"; "my.xmlpreset.xmlpreset" ->
// "my.xmlpreset".
std::string presetNameFromFileName(std::string_view fileName, std::string_view extension);

// A file name (without folder) for a preset name that comes from outside, such as a bank: folder
// separators and control characters become '_', so the name cannot leave the folder it is put in;
// nothing when what is left is empty, "." or "..".
std::optional<std::string> safePresetFileName(std::string_view presetName);
} // namespace preset_files
