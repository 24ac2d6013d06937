#include "engine/util/xml_parse.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

TEST(ParseXmlText, ParsesUtf8AndRefusesBrokenTexts)
{
    TiXmlDocument document;
    ASSERT_TRUE(parseXmlText(document, "<Preset name=\"K\xC3\xB6r\"/>"));
    EXPECT_STREQ(document.FirstChildElement("Preset")->Attribute("name"), "K\xC3\xB6r");
    TiXmlDocument broken;
    EXPECT_FALSE(parseXmlText(broken, "<Preset>"));
}

TEST(ParseXmlText, ALeadByteAtTheEndStaysInsideTheText)
{
    // Each ends in the first byte of a longer sequence, inside a name, a text or an attribute.
    for (const char* text : {"<Preset Na\xF2", "<Preset><P>\xF0", "<P a=\"\xE2", "<\xF4"})
    {
        TiXmlDocument document;
        EXPECT_FALSE(parseXmlText(document, text)) << text;
    }
}
