#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_writer.h"

#include "engine/util/c_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct ParseCase
{
    std::u16string text;
    int32_t count;
    std::vector<ShapeNode> nodes; // in shape units; empty when not checked
};

std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// n nodes from x = -5 in steps of 0.09, the last one at lastX.
std::u16string straightNodes(int n, float lastX)
{
    std::string text = "(-5,0)";
    char number[32];
    for (int i = 1; i < n - 1; ++i)
    {
        const auto end = std::to_chars(number, number + sizeof number, -5.0 + 0.09 * i).ptr;
        text.append("(").append(number, end).append(",1)");
    }
    const auto end = std::to_chars(number, number + sizeof number, lastX).ptr;
    text.append("(").append(number, end).append(",0)");
    return std::u16string(text.begin(), text.end());
}
} // namespace

TEST(ParseShapeNodes, AcceptsAndRejectsTextsByTheFormatRules)
{
    const std::vector<ParseCase> cases = {
        {u"(-5,-5)(5,5)", 2, {{-5, -5}, {5, 5}}},
        {u"(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)", 11, {}},
        {u"(-5,0)", 0, {}},
        {u"", 0, {}},
        {u"(-5,0)(0,1)", 0, {}},           // last x is not 5
        {u"(-5,0)(0,0)(0,1)(5,0)", 0, {}}, // x repeats
        {u"(-4,0)(5,0)", 0, {}},           // first x is not -5
        {u"(-5,0)(5,0)(6,0)", 0, {}},      // out of range
        {u"(-5,0)(5,0)(-5,0)", 0, {}},     // a well-formed node after x = 5
        {u"(-5,0)(6,0)(5,0)", 0, {}},      // range before order
        {u" (-5,0)(5,0)", 0, {}},          // space before the first node
        {u"(-5,0) (5,0)", 0, {}},          // reading ends after one node
        {u"(-5,0)(5,0)xyz", 2, {{-5, 0}, {5, 0}}},
        {u"(-5,0)(5,0) ", 2, {}},
        {u"(-5,1)(5,2)junk(3", 2, {{-5, 1}, {5, 2}}},
        {u"(-5,0)(5,0", 0, {}},      // missing ")"
        {u"(-5,0)(0,0(5,0)", 0, {}}, // y field "0(5,0" reads 0, last x is 0
        {u"( -5 ,0)(5, 1)", 2, {{-5, 0}, {5, 1}}},
        {u"(-5,abc)(5,0)", 2, {{-5, 0}, {5, 0}}},
        {u"(-5abc,0)(5,2x)", 2, {{-5, 0}, {5, 2}}},
        {u"(-5,0,1)(5,0)", 2, {{-5, 0}, {5, 0}}},
        {u"(-5,)(5,0)", 0, {}},
        {u"(,)", 0, {}},
        {u"(-5,0)(1)(5,0)", 0, {}}, // ")" before ","
        {u"(-5,7)(5,-9)", 2, {{-5, 5}, {5, -5}}},
        {u"(-5,1e1)(5,-1e30)", 2, {{-5, 5}, {5, -5}}},
        {u"(+5e0,0)(5,0)", 0, {}},
        {u"(-5.0e0,0.5)(+5,.25)", 2, {{-5, 0.5f}, {5, 0.25f}}},
        {u"(-0x5p0,0)(0x1.4p2,0X1P-1)", 2, {{-5, 0}, {5, 0.5f}}}, // strtof reads hexadecimal too
        {u"(-5,1\u00e9)(5,\u00e92)", 2, {{-5, 1}, {5, 0}}},       // reading stops outside ASCII
        {u"(\u00a0-5,0)(5,0)", 0, {}}, // no-break space is not C white space: x reads 0
        {u"(\t\n-5,0)(5,\v\f\r1)", 2, {{-5, 0}, {5, 1}}},
        {u"(-5,--1)(5,0)", 2, {{-5, 0}, {5, 0}}},
        // Fields that are not finite numbers make the shape invalid.
        {u"(-5,nan)(5,0)", 0, {}},
        {u"(-5,0)(nan,0)(5,0)", 0, {}},
        {u"(-5,0)(5,inf)", 0, {}},
        {u"(-5,0)(5,-INFINITY)", 0, {}},
        {u"(-5,0)(5,1e39)", 0, {}}, // overflows single precision
        {u"(-5,-1e300)(5,0)", 0, {}},
        {u"(-5,0)(5,1e-50)", 2, {{-5, 0}, {5, 0}}}, // underflows to 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(c.text));
        ShapeNodes nodes{};
        ASSERT_EQ(parseShapeNodes(c.text, -5.0f, 5.0f, -5.0f, 5.0f, nodes), c.count);
        for (size_t i = 0; i < c.nodes.size(); ++i)
        {
            EXPECT_FLOAT_EQ(nodes[i].x, c.nodes[i].x) << "node " << i;
            EXPECT_FLOAT_EQ(nodes[i].y, c.nodes[i].y) << "node " << i;
        }
    }
}

TEST(ReadShapeNumber, ReadsEveryFieldToTheSameBitsAsStrtof)
{
    // The fields on both sides of each limit of the plain-decimal reading, and fields it leaves to
    // strtof; every one must give strtof's bits, signed zeros included.
    std::vector<std::string> fields = {"0",
                                       "-0",
                                       "0.",
                                       "-0.0",
                                       ".5",
                                       "-.5",
                                       "5.",
                                       "-",
                                       ".",
                                       "",
                                       "-.",
                                       "5",
                                       "-5",
                                       "2.5",
                                       "-3.5",
                                       "0.25",
                                       "16777216",
                                       "16777217",
                                       "-16777215",
                                       "1677721.6",
                                       "0.1234567891",
                                       "0.12345678912",
                                       "1.0000000001",
                                       "00000000000000000001.5",
                                       "3.4028235",
                                       "0.0000000001",
                                       "1e1",
                                       "1.5e-3",
                                       "+5",
                                       " 7",
                                       "\t-2",
                                       "5abc",
                                       "1.2.3",
                                       "--1",
                                       "0x1p3",
                                       "nan",
                                       "inf",
                                       "0.1",
                                       "0.2",
                                       "0.3",
                                       "0.7",
                                       "9999999.9",
                                       "8388609.5",
                                       "-0.5",
                                       "-0.0001",
                                       "0.00000000001"};
    // Decimals of every shape a person or the shape editor writes: up to four places.
    for (int whole = -12; whole <= 12; ++whole)
    {
        for (int places = 0; places <= 4; ++places)
        {
            for (int step = 0; step < 10000; step += 37)
            {
                std::string field = std::to_string(whole);
                if (places > 0)
                    field += "." + std::to_string(10000 + step).substr(1, static_cast<size_t>(places));
                fields.push_back(field);
            }
        }
    }
    for (const std::string& field : fields)
    {
        const std::u16string wide(field.begin(), field.end());
        // The C library's reading in the "C" locale; MinGW's own strtof reads "--1" as -0.
        const float expected = c_numbers::toFloat(field.c_str());
        const float read = readShapeNumber(wide);
        EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(expected)) << field;
    }
}

TEST(ParseShapeNodes, ReadsAtMostOneHundredNodes)
{
    ShapeNodes nodes{};
    EXPECT_EQ(parseShapeNodes(straightNodes(100, 5), -5, 5, -5, 5, nodes), 100);
    // The 101st node is not read, whatever it is.
    EXPECT_EQ(parseShapeNodes(straightNodes(100, 5) + u"(7,0)", -5, 5, -5, 5, nodes), 100);
    // ... so a shape that reaches 5 only with its 101st node is invalid.
    EXPECT_EQ(parseShapeNodes(straightNodes(100, 4.5f) + u"(5,0)", -5, 5, -5, 5, nodes), 0);
    // The 100th node without its ")" does not end a valid shape.
    std::u16string open = straightNodes(100, 5);
    open.pop_back();
    EXPECT_EQ(parseShapeNodes(open, -5, 5, -5, 5, nodes), 0);
}

TEST(ParseShapeNodes, MapsNodesIntoTheCallersRanges)
{
    struct RangeCase
    {
        float xmin, xmax, ymin, ymax;
        ShapeNode first, last;
    };
    const std::vector<RangeCase> cases = {
        {0, 1, -1, 1, {0, -1}, {1, 1}},       // waveshaper, oscillator, pulser
        {0, 4095, 0, 1, {0, 0}, {4095, 1}},   // envelope
        {-5, 5, -5, 5, {-5, -5}, {5, 5}},     // transformers, loaders
        {0, 100, 100, 0, {0, 100}, {100, 0}}, // editor: y = +5 lands on 0
    };
    for (const auto& c : cases)
    {
        ShapeNodes nodes{};
        ASSERT_EQ(parseShapeNodes(u"(-5,-5)(0,2.5)(5,5)", c.xmin, c.xmax, c.ymin, c.ymax, nodes), 3);
        EXPECT_EQ(nodes[0].x, c.first.x);
        EXPECT_EQ(nodes[0].y, c.first.y);
        EXPECT_EQ(nodes[2].x, c.last.x);
        EXPECT_EQ(nodes[2].y, c.last.y);
        EXPECT_NEAR(nodes[1].x, (c.xmin + c.xmax) / 2, 1e-4f * (c.xmax - c.xmin));
        EXPECT_NEAR(nodes[1].y, c.ymin + 0.75f * (c.ymax - c.ymin), 1e-4f * std::abs(c.ymax - c.ymin));
    }
}

TEST(ConvertToTableIndices, GivesRisingIndicesFromZeroTo4095)
{
    struct IndexCase
    {
        std::u16string text;
        std::vector<float> indices;
    };
    const std::vector<IndexCase> cases = {
        {u"(-5,0)(5,0)", {0, 4095}},
        {u"(-5,0)(0,0)(5,0)", {0, 2047, 4095}},
        // Equal floors: the second is raised, the third compares with the raised index only.
        {u"(-5,0)(0,0)(0.0005,0)(0.001,0)(5,0)", {0, 2047, 2048, 2047, 4095}},
        // The last node's raise would reach 4096: it stays at the table's end.
        {u"(-5,0)(4.998,0)(4.999,0)(5,0)", {0, 4094, 4095, 4095}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(c.text));
        ShapeNodes nodes{};
        const int32_t count = parseShapeNodes(c.text, 0, 1, -1, 1, nodes);
        ASSERT_EQ(count, static_cast<int32_t>(c.indices.size()));
        convertToTableIndices(nodes, count);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(nodes[i].x, c.indices[i]) << "node " << i;
    }
}

TEST(ShapeWriter, PrintsNumbersLikePercentG)
{
    struct WriteCase
    {
        std::vector<ShapeNode> nodes;
        std::u16string text;
    };
    const std::vector<WriteCase> cases = {
        {{{-5, 0.25f}, {5, -1}}, u"(-5,0.25)(5,-1)"},
        {{{-5, 1e-05f}, {5, -0.0f}}, u"(-5,1e-05)(5,-0)"},
        {{{-5, 0.0001f}, {5, 1.0f / 3}}, u"(-5,0.0001)(5,0.333333)"},
        {{{-5, 100000}, {5, 1234567}}, u"(-5,100000)(5,1.23457e+06)"},
        {{{-4.5f, 2.5e-7f}, {0.1f, -123.456f}}, u"(-4.5,2.5e-07)(0.1,-123.456)"},
        {{}, u""},
    };
    ShapeWriter writer;
    for (const auto& c : cases)
        EXPECT_EQ(writer.write(c.nodes.data(), static_cast<int32_t>(c.nodes.size())), c.text);
}

TEST(ShapeWriter, OutputParsesBackToTheRoundedNodes)
{
    ShapeNodes nodes{};
    const int32_t count = 50;
    for (int32_t i = 0; i < count; ++i)
    {
        const float inner = i > 0 && i < count - 1 ? 0.0123457f : 0.0f;
        nodes[i].x = -5.0f + 10.0f * static_cast<float>(i) / (count - 1) + inner;
        nodes[i].y = 4.99f * std::sin(static_cast<float>(i) * 0.7f);
    }
    nodes[count / 2].y = -1.23456789e-6f;
    nodes[count / 3].y = 1e-5f;

    ShapeWriter writer;
    const std::u16string text = writer.write(nodes.data(), count);
    ShapeNodes parsed{};
    ASSERT_EQ(parseShapeNodes(text, -5, 5, -5, 5, parsed), count);
    // Six significant digits, plus the rounding of mapping through the 0-to-10 term.
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_NEAR(parsed[i].x, nodes[i].x, 5e-6f * std::abs(nodes[i].x) + 6e-7f) << "node " << i;
        EXPECT_NEAR(parsed[i].y, nodes[i].y, 5e-6f * std::abs(nodes[i].y) + 6e-7f) << "node " << i;
    }
}

TEST(ShapeWriter, RewritesAParsedShapeUnchanged)
{
    for (const std::u16string text : {u"(-5,0.25)(5,-1)", u"(-5,-5)(-2.5,3.75)(0,0)(1.125,-0.5)(5,5)"})
    {
        ShapeNodes nodes{};
        const int32_t count = parseShapeNodes(text, -5, 5, -5, 5, nodes);
        EXPECT_EQ(ShapeWriter().write(nodes.data(), count), text);
    }
}

// x values closer than six digits can show would print as equal or falling, a text the parser
// refuses: the writer then prints every x exactly, so the text reads back as a valid shape.
TEST(ShapeWriter, XValuesCloserThanSixDigitsArePrintedExactly)
{
    const float justAboveOne = std::nextafter(1.0f, 2.0f);
    const std::vector<std::vector<ShapeNode>> shapes = {
        {{-5, 0}, {1, -5}, {justAboveOne, 5}, {5, 0}},
        {{-5, 0}, {4.9999995f, 1}, {5, 0}},
        {{-5, 0}, {-4.9999995f, 0.123456789f}, {5, 0}},
    };
    ShapeWriter writer;
    for (const auto& nodes : shapes)
    {
        const auto count = static_cast<int32_t>(nodes.size());
        const std::u16string text = writer.write(nodes.data(), count);
        ShapeNodes parsed{};
        EXPECT_EQ(parseShapeNodes(text, -5, 5, -5, 5, parsed), count)
            << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(writer.write(shapes[0].data(), 4), u"(-5,0)(1,-5)(1.0000001,5)(5,0)");
    // y values keep six digits.
    const std::vector<ShapeNode> nodes = shapes[2];
    EXPECT_EQ(writer.write(nodes.data(), 3), u"(-5,0)(-4.9999995,0.123457)(5,0)");
}
