/*
 * Checks that a bank keeps only the presets that parse and have a "Preset" root, under the names
 * given. Also checks that reading starts at the first "Preset" and takes every element after it.
 */
#include "plugin/preset_files/bank_file.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace preset_files;

TEST(BankFile, PresetsAreCopiedUnderTheirNames)
{
    const std::string xml = bankXml({
        {"A", "<?xml version=\"1.0\" ?><Preset pluginId=\"00001234\"><Param id=\"1\" val=\"2\"/></Preset>"},
        {"skipped", "<Parameters/>"},
        {"broken", "<Preset>"},
        {"B", "<Preset name=\"old\"/>"},
    });
    // tinyxml2 writes its own declaration, with UTF-8 encoding, at the very start.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    const auto presets = readBank(xml);
    ASSERT_TRUE(presets);
    ASSERT_EQ(presets->size(), 2u);
    EXPECT_EQ((*presets)[0].name, "A");
    EXPECT_EQ((*presets)[1].name, "B");

    TiXmlDocument document;
    document.Parse((*presets)[0].text.c_str());
    ASSERT_FALSE(document.Error());
    const TiXmlElement* preset = document.FirstChildElement("Preset");
    ASSERT_TRUE(preset);
    // The copied element keeps its attributes and children through the write and the read.
    EXPECT_STREQ(preset->Attribute("pluginId"), "00001234");
    EXPECT_STREQ(preset->FirstChildElement("Param")->Attribute("val"), "2");
}

TEST(BankFile, ReadingTakesEveryElementFromTheFirstPreset)
{
    const auto presets =
        readBank(R"(<Presets><Other/><Preset Name="N"/><Thing name="T"/><Preset/></Presets>)");
    ASSERT_TRUE(presets);
    ASSERT_EQ(presets->size(), 3u);
    EXPECT_EQ((*presets)[0].name, "N");
    EXPECT_EQ((*presets)[1].name, "T");
    EXPECT_EQ((*presets)[2].name, "");
    // A document without a "Presets" root reads as an empty list, and one that does not parse
    // gives nothing.
    EXPECT_TRUE(readBank("<Other/>")->empty());
    EXPECT_FALSE(readBank("<Presets>"));
}
