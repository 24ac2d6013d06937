/*
 * Tests the editor's layout-document readers, parseLayoutDocument plus the layoutInt, layoutFloat,
 * layoutText, layoutBool, layoutHas, layoutArray and layoutMember accessors, against the editor's
 * own conversion rules. Missing keys, refused kinds and non-object documents read as defaults.
 * Comments in the text are accepted, cut-off text keeps what was read, and nesting too deep for
 * the reader is tolerated. panelPixels is checked for DPI scaling of the "gui" width and height.
 */
#include "editor/layout/layout_document.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tessorin2;

namespace
{

// One row of the table: the JSON value stored under "k", what each reader should answer for it,
// and present as layoutHas's answer.
struct ConversionCase
{
    const char* value; // JSON text of the value under "k"
    int32_t asInt;
    float asFloat;
    const char* asText;
    bool asBool;
    bool present;
};

// The editor's own rules, which differ from JsonCpp's conversions ("false" is true, numbers are
// no text, refused kinds read as the missing value instead of throwing).
const ConversionCase kConversions[] = {
    {"null", 0, 0.0f, "", false, false},
    {"0", 0, 0.0f, "", false, true},
    {"7", 7, 7.0f, "", true, true},
    {"-3", -3, -3.0f, "", true, true},
    {"2.9", 2, 2.9f, "", true, true},
    {"-2.9", -2, -2.9f, "", true, true},
    {"0.0", 0, 0.0f, "", false, true},
    {"4294967296", 0, 4294967296.0f, "", true, true}, // beyond 32 bits: refused as an int
    {"2147483647", 2147483647, 2147483647.0f, "", true, true},
    {"-2147483648", -2147483647 - 1, -2147483648.0f, "", true, true},
    {"3e10", 0, 3e10f, "", true, true},
    {"1e300", 0, 3.40282347e38f, "", true, true}, // beyond the float range: clamped
    {"true", 1, 1.0f, "true", true, true},
    {"false", 0, 0.0f, "false", false, true},
    {"\"false\"", 0, 0.0f, "false", true, true},
    {"\"12\"", 0, 0.0f, "12", true, true},
    {"\"\"", 0, 0.0f, "", false, true},
    {"[]", 0, 0.0f, "", false, false},
    {"{}", 0, 0.0f, "", false, false},
    {"[0]", 0, 0.0f, "", true, true},
    {"{\"a\":1}", 0, 0.0f, "", true, true},
};

TEST(LayoutDocument, ConversionTable)
{
    for (const ConversionCase& c : kConversions)
    {
        // Names the row's value in any failure message, so a failing row in the loop can be found.
        SCOPED_TRACE(c.value);
        // Wraps the value as a one-key object, e.g. "7" becomes {"k":7}.
        const auto document = parseLayoutDocument(std::string("{\"k\":") + c.value + "}");
        EXPECT_EQ(layoutInt(*document, "k"), c.asInt);
        EXPECT_FLOAT_EQ(layoutFloat(*document, "k"), c.asFloat);
        EXPECT_EQ(layoutText(*document, "k"), c.asText);
        EXPECT_EQ(layoutBool(*document, "k"), c.asBool);
        EXPECT_EQ(layoutHas(*document, "k"), c.present);
    }
}

TEST(LayoutDocument, MissingKeysAndNonObjectsReadTheirDefaults)
{
    // The last two texts do not parse, yet the result is dereferenced unchecked, so parsing must
    // still answer a document here.
    for (const char* text : {"{}", "[1,2]", "\"text\"", "5", "", "{\"k\":"})
    {
        SCOPED_TRACE(text);
        const auto document = parseLayoutDocument(text);
        EXPECT_EQ(layoutInt(*document, "k"), 0);
        EXPECT_EQ(layoutFloat(*document, "k"), 0.0f);
        EXPECT_EQ(layoutText(*document, "k"), "");
        EXPECT_FALSE(layoutBool(*document, "k"));
        EXPECT_FALSE(layoutHas(*document, "k"));
        EXPECT_EQ(layoutArray(*document, "k").size(), 0u);
        // A missing member reads as a null value that can be passed on, so chained lookups need no
        // checks between steps.
        EXPECT_TRUE(layoutMember(layoutMember(*document, "gui"), "modules").isNull());
    }
}

TEST(LayoutDocument, ArraysIterateInDocumentOrderAndNonArraysHaveNoElements)
{
    const auto document = parseLayoutDocument(R"({"a":[{"x":1},{"x":2},3], "o":{"x":1}, "s":"abc"})");
    std::vector<int32_t> xs;
    for (const Json::Value& e : layoutArray(*document, "a"))
        xs.push_back(layoutInt(e, "x"));
    // The third element is the number 3, not an object, so its "x" reads 0.
    EXPECT_EQ(xs, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(layoutArray(*document, "o").size(), 0u);
    EXPECT_EQ(layoutArray(*document, "s").size(), 0u);
}

TEST(LayoutDocument, CommentsAreAllowedAndABrokenTextKeepsWhatWasRead)
{
    const auto commented = parseLayoutDocument("// panel\n{\"gui\": {/* size */ \"width\": 955}}");
    EXPECT_EQ(layoutInt(layoutMember(*commented, "gui"), "width"), 955);

    // Cut off inside "height": the width read before the break stays, the height reads its default.
    const auto broken = parseLayoutDocument("{\"gui\": {\"width\": 955, \"height\": ");
    // Checked before dereferencing, because the cut-off text must still give a document.
    ASSERT_NE(broken, nullptr);
    const Json::Value& gui = layoutMember(*broken, "gui");
    EXPECT_EQ(layoutInt(gui, "width"), 955);
    EXPECT_EQ(layoutInt(gui, "height"), 0);
}

TEST(LayoutDocument, NestingBeyondTheReadersLimitIsAbsorbed)
{
    // 5000 nested arrays go past the reader's depth limit; the parse must neither throw nor answer
    // null.
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    std::unique_ptr<Json::Value> document;
    EXPECT_NO_THROW(document = parseLayoutDocument(deep));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(layoutInt(*document, "gui"), 0);
}

TEST(LayoutDocument, PanelPixelsScaleByDpiWithIntegerArithmetic)
{
    const auto document = parseLayoutDocument(R"({"gui":{"width":955,"height":679}})");
    const struct
    {
        int32_t dpi;
        int32_t width;
        int32_t height;
    } cases[] = {{96, 955, 679}, {144, 1432, 1018}, {120, 1193, 848}, {0, 0, 0}};
    for (const auto& c : cases)
    {
        const PanelPixels pixels = panelPixels(*document, c.dpi, c.dpi);
        EXPECT_EQ(pixels.width, c.width) << c.dpi;
        EXPECT_EQ(pixels.height, c.height) << c.dpi;
    }
    const auto unparsable = parseLayoutDocument("not json");
    EXPECT_EQ(panelPixels(*unparsable, 144, 144).width, 0);
    // At 192 dpi the width would double past the int32 range; it is expected to stay at
    // 2147483647, and the negative height to read 0.
    const auto huge = parseLayoutDocument(R"({"gui":{"width":2147483647,"height":-5}})");
    EXPECT_EQ(panelPixels(*huge, 192, 192).width, 2147483647);
    EXPECT_EQ(panelPixels(*huge, 192, 192).height, 0);
}

} // namespace
