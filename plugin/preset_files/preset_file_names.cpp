/*
 * Turns a preset file's name into the name it is listed under, and a preset name from outside into
 * a file name that stays in its folder.
 */
#include "plugin/preset_files/preset_file_names.h"

#include "platform/folder_iterator.h"

namespace preset_files
{
namespace
{
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

std::string presetNameFromFileName(std::string_view fileName, std::string_view extension)
{
    std::string name(fileName);
    const std::string suffix = "." + std::string(extension);
    // The name must be longer than the suffix, so a file named just ".xmlpreset" keeps its whole
    // name.
    if (name.size() > suffix.size() &&
        platform::matchesWildcard(suffix, std::string_view(name).substr(name.size() - suffix.size())))
    {
        name.resize(name.size() - suffix.size());
    }
    // More than 6 characters means at least two follow "dddd_". So "0003_L" (6) keeps its prefix,
    // while "0003_Lead" loses it.
    if (name.size() > 6 && isDigit(name[0]) && isDigit(name[1]) && isDigit(name[2]) && isDigit(name[3]) &&
        name[4] == '_')
    {
        name.erase(0, 5);
    }
    return name;
}

std::optional<std::string> safePresetFileName(std::string_view presetName)
{
    std::string name(presetName);
    for (char& c : name)
    {
        // Separators, bytes below 0x20 (NUL and line breaks among them) and DEL become '_'. Bytes
        // from 0x80 up stay, so UTF-8 names pass unchanged.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        {
            c = '_';
        }
    }
    // Checked after replacing, so "../a" has already become ".._a" and is taken, while ".." alone
    // would name the parent folder.
    if (name.empty() || name == "." || name == "..")
    {
        return std::nullopt;
    }
    return name;
}
} // namespace preset_files
