/*
 * Checks the locale-independent number text helpers against the standard library's behaviour:
 * integer parses with base, prefix and 32-bit clamping, decimal parses that stop at the first
 * unusable character, ASCII-only wide parses, and stream printing with six significant digits. One
 * test takes its expected texts from a classic-locale stream, and the last swaps the global locale
 * to show that neither parsing nor printing reads it.
 */
#include "engine/util/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace
{
TEST(ParseInt, ReadsLikeTheStandardBase10Parse)
{
    // A sign must touch its digits ("- 3" gives 0), a base-10 parse of "0x10" stops at the x after
    // reading 0, and values beyond the 32-bit range clamp to its ends instead of wrapping.
    const std::pair<std::string, int32_t> cases[] = {
        {"42", 42},
        {"  42", 42},
        {"\t\n-7", -7},
        {"+7", 7},
        {"-3xyz", -3},
        {"12.9", 12},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseInt(text), value) << '"' << text << '"';
}

TEST(ParseIntBase, HonoursTheBaseAndItsPrefix)
{
    EXPECT_EQ(parseIntBase("ff", 16), 255);
    EXPECT_EQ(parseIntBase("0x1A", 16), 26);
    EXPECT_EQ(parseIntBase("0x1A", 0), 26);
    EXPECT_EQ(parseIntBase("010", 0), 8);
    EXPECT_EQ(parseIntBase("101", 2), 5);
    // Base 1 is neither 0 nor within 2 to 36, and the result is 0.
    EXPECT_EQ(parseIntBase("12", 1), 0);
    EXPECT_EQ(wideToInt(u"ff", 16), 255);
}

TEST(ParseDecimal, ReadsLikeTheStandardDecimalParse)
{
    // "1,5" gives 1.0 because the decimal point is always '.', so the comma ends the number; "."
    // alone has no digits and gives 0.
    const std::pair<std::string, double> cases[] = {
        {"0.5", 0.5},    {"  -2.5e3abc", -2500.0},
        {"+1.25", 1.25}, {"1,5", 1.0},
        {".", 0.0},      {"", 0.0},
        {"x1", 0.0},     {"7", 7.0},
    };
    for (const auto& [text, value] : cases)
    {
        EXPECT_EQ(parseDouble(text), value) << '"' << text << '"';
        EXPECT_EQ(parseFloat(text), static_cast<float>(value)) << '"' << text << '"';
    }
    // A decimal beyond float's range becomes infinity, unlike integers, which clamp to the 32-bit
    // limits.
    EXPECT_EQ(parseFloat("1e39"), std::numeric_limits<float>::infinity());
}

TEST(WideNumbers, ParseAsciiDigitsOnly)
{
    EXPECT_EQ(wideToInt(u" 12"), 12);
    EXPECT_EQ(wideToInt(u"12\u0663"), 12); // a non-ASCII digit ends the number
    EXPECT_EQ(wideToInt(u"\uFF11"), 0);
    EXPECT_EQ(wideToDouble(u"0.25"), 0.25);
    EXPECT_EQ(wideToFloat(u"-1.5dB"), -1.5f);
    // An embedded zero character ends the number: the three-character text gives 4 and ignores the
    // 5 after it.
    EXPECT_EQ(wideToInt(std::u16string(u"4\0"
                                       u"5",
                                       3)),
              4);
}

TEST(FormatNumbers, UsesStreamFormattingWithSixSignificantDigits)
{
    const std::pair<float, std::string> floats[] = {
        {0.5f, "0.5"},
        {100000.0f, "100000"},
        {1e6f, "1e+06"},
        {1234567.0f, "1.23457e+06"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.333333"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {-2.5f, "-2.5"},
        {123.456789f, "123.457"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto& [value, text] : floats)
        EXPECT_EQ(formatFloat(value), text);
    EXPECT_EQ(formatDouble(3.14159265358979), "3.14159");
    EXPECT_EQ(formatDouble(1e100), "1e+100");
    EXPECT_EQ(formatInt(-2147483648LL), "-2147483648");
    EXPECT_EQ(doubleToWide(5.0), u"5");
    EXPECT_EQ(intToWide(-12), u"-12");
}

TEST(FormatNumbers, MatchesAClassicTextStream)
{
    // 999999.5 and 9.99999e-5 lie where six-digit rounding decides between fixed and exponent
    // notation, where a hand-written expected string could drift from the stream's rule.
    const double values[] = {0.0,      1.0,      -1.0, 0.1,        1.0 / 3.0, 2.0 / 3.0,
                             123456.5, 999999.5, 1e-4, 9.99999e-5, 1e21};
    for (const double v : values)
    {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << v;
        EXPECT_EQ(formatDouble(v), stream.str());
        std::ostringstream floatStream;
        floatStream.imbue(std::locale::classic());
        floatStream << static_cast<float>(v);
        EXPECT_EQ(formatFloat(static_cast<float>(v)), floatStream.str());
    }
}

// A global locale with a decimal comma must not change any number text.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

TEST(NumberText, IgnoresTheGlobalLocale)
{
    // Both texts are produced while the comma locale is global; the old locale is restored before
    // the expectations so later tests run under it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const std::string text = formatFloat(0.5f);
    const double parsed = parseDouble("0.75");
    std::locale::global(previous);
    EXPECT_EQ(text, "0.5");
    EXPECT_EQ(parsed, 0.75);
}
} // namespace
