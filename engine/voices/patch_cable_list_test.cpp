/*
 * Tests how PatchCableList reads, prints and builds its records. Each case builds a list from
 * text, through fromText or the byte constructor, and compares the records or the printed string,
 * including the zero byte that ToXml appends. The cases cover empty input, attribute order,
 * malformed numbers, unrelated elements, broken documents, the zero-byte and size limits, and the
 * argument order of Append and Prepend.
 */
#include "engine/voices/patch_cable_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{
PatchCableList fromText(std::string_view text)
{
    return PatchCableList(text.data(), text.size());
}

// The declaration line that ToXml prints ahead of the root, newline included.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
} // namespace

TEST(PatchCableList, EmptyValueGivesEmptyListThatPrintsDeclarationAndEmptyRoot)
{
    const PatchCableList none(nullptr, 0);
    EXPECT_TRUE(none.Cables().empty());
    EXPECT_TRUE(fromText("").Cables().empty());

    const std::string text = none.ToXml();
    // An empty list still prints the declaration and a self-closed root, then the zero byte.
    EXPECT_EQ(text, std::string(kDeclaration) + "<Cables/>\n" + '\0');
    EXPECT_EQ(text.back(), '\0');
}

TEST(PatchCableList, PrintsAttributesInFixedOrderWhateverTheInputOrder)
{
    const PatchCableList list = fromText("<Cables><Cable tp=\"4\" fp=\"3\" tm=\"2\" fm=\"1\"/>"
                                         "<Cable fm=\"-20\" tm=\"7\" fp=\"0\" tp=\"11\"/></Cables>");
    ASSERT_EQ(list.Cables().size(), 2u);
    EXPECT_EQ(list.Cables()[0], (PatchCable{1, 2, 3, 4}));
    EXPECT_EQ(list.Cables()[1], (PatchCable{-20, 7, 0, 11}));

    const std::string text = list.ToXml();
    EXPECT_EQ(text, std::string(kDeclaration) +
                        "<Cables>\n"
                        "    <Cable fm=\"1\" tm=\"2\" fp=\"3\" tp=\"4\"/>\n"
                        "    <Cable fm=\"-20\" tm=\"7\" fp=\"0\" tp=\"11\"/>\n"
                        "</Cables>\n" +
                        '\0');

    // The printed text, terminator included, reads back to the same records.
    const PatchCableList again(text.data(), text.size());
    EXPECT_EQ(again.Cables(), list.Cables());
}

TEST(PatchCableList, AbsentOrNonIntegerAttributesReadMinusOne)
{
    struct Case
    {
        const char* cable;
        PatchCable expected;
    };
    // Each case pins one parse rule. A missing tp gives -1, and a bare Cable gives four -1s.
    // Trailing letters, an empty value, a leading space and a decimal point all fail. INT32_MAX
    // and INT32_MIN parse exactly, while one past the maximum and a hex prefix fail.
    const Case cases[] = {
        {"<Cable fm=\"1\" tm=\"2\" fp=\"3\"/>", {1, 2, 3, -1}},
        {"<Cable/>", {-1, -1, -1, -1}},
        {"<Cable fm=\"12abc\" tm=\"\" fp=\" 3\" tp=\"4.0\"/>", {-1, -1, -1, -1}},
        {"<Cable fm=\"2147483647\" tm=\"-2147483648\" fp=\"2147483648\" tp=\"0x10\"/>",
         {2147483647, -2147483647 - 1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        const PatchCableList list = fromText(std::string("<Cables>") + c.cable + "</Cables>");
        ASSERT_EQ(list.Cables().size(), 1u) << c.cable;
        EXPECT_EQ(list.Cables()[0], c.expected) << c.cable;
    }
}

TEST(PatchCableList, IgnoresOtherElementsUnderTheRoot)
{
    // Only direct Cable children of the root count. The Wire element, the Cable nested inside
    // another Cable, the text and the comment are all skipped, which leaves two records.
    const PatchCableList list = fromText(
        "<Cables><Wire fm=\"9\"/><Cable fm=\"1\" tm=\"2\" fp=\"3\" tp=\"4\"><Cable fm=\"5\"/></Cable>"
        "text<!-- note --><Cable fm=\"6\" tm=\"7\" fp=\"8\" tp=\"9\"/></Cables>");
    ASSERT_EQ(list.Cables().size(), 2u);
    EXPECT_EQ(list.Cables()[0], (PatchCable{1, 2, 3, 4}));
    EXPECT_EQ(list.Cables()[1], (PatchCable{6, 7, 8, 9}));
}

TEST(PatchCableList, MalformedTextGivesEmptyList)
{
    const char* texts[] = {
        "not xml at all",
        "<Cables><Cable fm=\"1\"/>",                 // unclosed root
        "<Cables><Cable fm=\"1></Cables>",           // broken attribute
        "<Wires><Cable fm=\"1\" tm=\"2\"/></Wires>", // wrong root
        "<?xml version=\"1.0\"?>",                   // no root
    };
    for (const char* text : texts)
        EXPECT_TRUE(fromText(text).Cables().empty()) << text;
}

TEST(PatchCableList, ReadsOnlyUpToTheFirstZeroByteAndWithinTheGivenSize)
{
    const std::string withTail =
        std::string("<Cables><Cable fm=\"1\" tm=\"2\" fp=\"3\" tp=\"4\"/></Cables>") + '\0' +
        "<Cable fm=\"5\"/>";
    // The zero byte ends the text, so the Cable element after it is never read.
    const PatchCableList list(withTail.data(), withTail.size());
    ASSERT_EQ(list.Cables().size(), 1u);

    // A size that cuts the document short: no read past it, and the cut text does not parse.
    const std::string whole = "<Cables><Cable fm=\"1\" tm=\"2\" fp=\"3\" tp=\"4\"/></Cables>";
    // Dropping three bytes leaves text ending in "</Cabl", which does not parse.
    EXPECT_TRUE(PatchCableList(whole.data(), whole.size() - 3).Cables().empty());
}

TEST(PatchCableList, AppendAndPrependKeepOrderAndDuplicates)
{
    PatchCableList list;
    list.Append(1, 10, 2, 20);
    list.Append(1, 10, 2, 20);
    list.Prepend(3, 30, 4, 40);
    ASSERT_EQ(list.Cables().size(), 3u);
    // Arguments are (fromModule, fromPin, toModule, toPin); records are (fm, tm, fp, tp).
    EXPECT_EQ(list.Cables()[0], (PatchCable{3, 4, 30, 40}));
    EXPECT_EQ(list.Cables()[1], (PatchCable{1, 2, 10, 20}));
    EXPECT_EQ(list.Cables()[2], (PatchCable{1, 2, 10, 20}));
}
