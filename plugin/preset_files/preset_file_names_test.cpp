/*
 * Tables of file names and outside preset names, each with the name or file name the two functions
 * must give.
 */
#include "plugin/preset_files/preset_file_names.h"

#include <gtest/gtest.h>

using namespace preset_files;

TEST(PresetFileNames, NameIsTheFileNameLessItsExtensionAndNumbering)
{
    const struct
    {
        const char* file;
        const char* name;
    } cases[] = {
        {"Bass.xmlpreset", "Bass"},
        {"0003_Lead.xmlpreset", "Lead"},
        {"0003_L.xmlpreset", "0003_L"}, // too short to carry a numbering prefix
        {"003_Lead.xmlpreset", "003_Lead"},
        {"my.xmlpreset.xmlpreset", "my.xmlpreset"},
        {"my.xmlpresets.xmlpreset", "my.xmlpresets"},
        {"Loud.XMLPRESET", "Loud"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(presetNameFromFileName(c.file, "xmlpreset"), c.name) << c.file;
    }
}

// Each separator is replaced in place, so a path like "../../../.bashrc" becomes one name with no
// separator left in it.
TEST(PresetFileNames, NamesFromOutsideCannotLeaveTheFolder)
{
    const struct
    {
        std::string name;
        std::optional<std::string> file;
    } cases[] = {
        {"My Sound", "My Sound"},
        {"../../../.bashrc", ".._.._.._.bashrc"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"line\nbreak", "line_break"},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"..x", "..x"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(safePresetFileName(c.name), c.file) << c.name;
    }
}
