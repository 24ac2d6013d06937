#include "engine/util/packed_xml.h"

#include "engine/util/xml_parse.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Walks both trees together and fails where the packed one reads otherwise than TinyXML's: names,
// each attribute TinyXML holds, absent attributes, texts, and the children by any and by name.
void expectSameReading(const TiXmlElement* tiny, const PackedXmlElement* packed, const std::string& path)
{
    ASSERT_EQ(tiny == nullptr, packed == nullptr) << path;
    if (!tiny)
        return;
    const std::string here = path + "/" + tiny->Value();
    EXPECT_STREQ(packed->Value(), tiny->Value()) << here;
    for (const TiXmlAttribute* a = tiny->FirstAttribute(); a; a = a->Next())
        EXPECT_STREQ(packed->Attribute(a->Name()), tiny->Attribute(a->Name())) << here << " @" << a->Name();
    EXPECT_EQ(packed->Attribute("NoSuchAttribute"), nullptr) << here;
    EXPECT_STREQ(packed->GetText(), tiny->GetText()) << here;

    const TiXmlElement* tinyChild = tiny->FirstChildElement();
    const PackedXmlElement* packedChild = packed->FirstChildElement();
    for (; tinyChild && packedChild;
         tinyChild = tinyChild->NextSiblingElement(), packedChild = packedChild->NextSiblingElement())
    {
        expectSameReading(tinyChild, packedChild, here);
        // The same sibling by name as TinyXML finds it.
        const TiXmlElement* tinyNamed = tinyChild->NextSiblingElement(tinyChild->Value());
        const PackedXmlElement* packedNamed = packedChild->NextSiblingElement(tinyChild->Value());
        ASSERT_EQ(tinyNamed == nullptr, packedNamed == nullptr) << here;
        if (tinyNamed)
        {
            EXPECT_STREQ(packedNamed->Attribute("Id"), tinyNamed->Attribute("Id")) << here;
        }
    }
    EXPECT_EQ(tinyChild == nullptr, packedChild == nullptr) << here << ": another count of children";
    for (const char* name : {"Plugs", "Module", "Line", "patch-list", "Absent"})
    {
        const TiXmlElement* tinyNamed = tiny->FirstChildElement(name);
        const PackedXmlElement* packedNamed = packed->FirstChildElement(name);
        ASSERT_EQ(tinyNamed == nullptr, packedNamed == nullptr) << here << " first " << name;
        if (tinyNamed)
        {
            EXPECT_STREQ(packedNamed->Attribute("Id"), tinyNamed->Attribute("Id")) << here;
        }
    }
}

void expectSameReading(const std::string& text)
{
    TiXmlDocument tiny;
    ASSERT_TRUE(parseXmlText(tiny, text)) << text;
    const PackedXml packed(tiny);
    expectSameReading(tiny.RootElement(), packed.RootElement(), "");
}
} // namespace

TEST(PackedXml, ReadsAsTinyXmlReadsTheSameDocument)
{
    const char* const documents[] = {
        "<A/>",
        // Entities resolved, repeated names on elements and attributes, a text and a comment first.
        R"(<?xml version="1.0"?><!-- c --><Document a="1" b="&amp;&lt;x&gt;&quot;">)"
        R"(<Module Id="1" Type="Container"><Plugs><Plug Id="0" Default="x"/><Plug Id="1"/></Plugs></Module>)"
        R"(<Line From="1" To="2"/><Module Id="2" Type="Sum"/><Line From="2" To="1"/></Document>)",
        // Texts: an element's first child a text, or a comment before it (no text then).
        R"(<Parameter Handle="1"><patch-list>0.5</patch-list><patch-list><!-- x -->0.7</patch-list>)"
        R"(<patch-list/>text after</Parameter>)",
        // Text in UTF-8 and an attribute with an empty value.
        "<Doc Name=\"Gr\xC3\xBC\xC3\x9F\xC3\xA9\" Empty=\"\"><Child>\xE2\x82\xAC</Child></Doc>",
    };
    for (const char* text : documents)
        expectSameReading(text);
}

TEST(PackedXml, ReadsTheShippedPatchAsTinyXmlDoes)
{
    std::ifstream file(TS_RESOURCES_DIR "/dsp.ts.xml", std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    expectSameReading(text.str());
}

TEST(PackedXml, ADocumentWithoutElementsHasNoRoot)
{
    TiXmlDocument empty;
    EXPECT_EQ(PackedXml(empty).RootElement(), nullptr);
}
