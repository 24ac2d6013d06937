#include "engine/util/xml_parse.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <vector>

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

namespace
{
std::string nested(int32_t depth, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;
    for (int32_t i = 0; i < depth; ++i)
        text += open;
    for (int32_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

// The depth of the tree TinyXML built, walked without recursion.
int32_t treeDepth(const TiXmlNode& root)
{
    int32_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int32_t>> stack{{&root, 0}};
    while (!stack.empty())
    {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlElement* child = node->FirstChildElement(); child;
             child = child->NextSiblingElement())
            stack.emplace_back(child, depth + 1);
    }
    return deepest;
}
} // namespace

// 600 KB of nested elements would overflow the stack of the thread that parses it.
TEST(ParseXmlText, RefusesTextsNestedDeeperThanTheLimitWithoutParsingThem)
{
    TiXmlDocument document;
    EXPECT_FALSE(parseXmlText(document, nested(600 * 1024 / 7)));
    EXPECT_EQ(document.FirstChild(), nullptr);
    EXPECT_FALSE(parseXmlText(document, nested(200000, "<a>", "")));

    TiXmlDocument atTheLimit;
    ASSERT_TRUE(parseXmlText(atTheLimit, nested(kMaxXmlDepth)));
    EXPECT_EQ(treeDepth(atTheLimit), kMaxXmlDepth);
    TiXmlDocument pastIt;
    EXPECT_FALSE(parseXmlText(pastIt, nested(kMaxXmlDepth + 1)));
}

// The depth is what the parser opens, not a count of angle brackets: markup that holds none, or that
// the parser reads past, must neither hide nesting nor add to it.
TEST(ParseXmlText, MeasuresTheNestingTheParserWouldBuild)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"siblings", "<r>" + nested(300, "<a/>", "") + "</r>"},
        {"siblings with end tags", "<r>" + nested(300, "<a></a>", "") + "</r>"},
        {"attributes hiding tags", nested(40, "<a x=\"/>\" y='</a>'>", "</a>")},
        {"comments hiding end tags", nested(40, "<a><!-- </a> -->", "</a>")},
        {"cdata hiding end tags", nested(40, "<a><![CDATA[</a>]]>", "</a>")},
        {"unknown markup", nested(40, "<a><!DOCTYPE x></a>", "")},
        {"declaration with a quoted end", "<?xml version=\"><!--\" ?>" + nested(30) + "-->"},
        {"a lead byte swallowing an end tag", nested(30, "<a>\xE2</a>", "")},
        {"a lead byte in an attribute", nested(30, "<a x=\"\xE2\">", "</a>")},
        {"names with colons and digits", nested(30, "<a:b><1>", "</a:b>")},
        {"unclosed", nested(30, "<a>", "")},
        {"mismatched end tags", "<a><b></a></b>" + nested(30)},
        {"text between", nested(30, "<a> t &amp; &#x41; ", " </a>")},
    };
    // The plug-in keeps white space in texts; the parser's default condenses it.
    for (const bool condense : {true, false})
    {
        TiXmlBase::SetCondenseWhiteSpace(condense);
        for (const auto& c : cases)
        {
            TiXmlDocument document;
            document.Parse((c.text + std::string(4, '\0')).c_str(), nullptr, TIXML_ENCODING_UTF8);
            const int32_t depth = treeDepth(document);
            EXPECT_TRUE(xmlNestingWithin(c.text, depth)) << c.what << ": the parser built " << depth;
            if (depth > 0)
            {
                EXPECT_FALSE(xmlNestingWithin(c.text, depth - 1)) << c.what << ": the parser built " << depth;
            }
        }
    }
    TiXmlBase::SetCondenseWhiteSpace(true);
}
