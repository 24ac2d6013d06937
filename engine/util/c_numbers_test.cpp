/*
 * Tests that the c_numbers parsers read the C syntax whatever the process locale and keep a zero's
 * sign only when a number was read. It also checks that floats range independently of doubles and
 * that integer parsing honors its base.
 */
#include "engine/util/c_numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();

// The C syntax on every system, whatever locale is set: the Windows build reads it without the C
// runtime's parsers.
TEST(CNumbers, ReadTheCSyntaxInTheCLocale)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},      {" \t\n+1.5", 1.5}, {"-.5e1x", -5.0},     {"1,5", 1.0},    {"7.", 7.0},
        {"1e", 1.0},       {"1e+2", 100.0},    {"0x1p4", 16.0},      {"0X.8", 0.5},   {"-0x10", -16.0},
        {"0x", 0.0},       {"inf", kInf},      {"-Infinity", -kInf}, {"1e400", kInf}, {"-1e400", -kInf},
        {"1e-400", 0.0},   {"", 0.0},          {"abc", 0.0},         {"+", 0.0},      {"- 1", 0.0},
        {"000123", 123.0}, {"0.000e999", 0.0}, {"1e-310", 1e-310},
    };
    // Locales the system lacks make setlocale return null and are skipped, so the cases always run
    // at least under "C".
    const char* const locales[] = {"C", "de_DE.UTF-8",
                                   "German_Germany.1252"}; // a decimal comma, where present
    for (const char* locale : locales)
    {
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        for (const Case& c : cases)
        {
            EXPECT_EQ(c_numbers::toDouble(c.text), c.value) << c.text << " under " << locale;
            // The float expectation is the double narrowed to float, so for example 1e-310 is
            // expected to read as 0.
            EXPECT_EQ(c_numbers::toFloat(c.text), static_cast<float>(c.value))
                << c.text << " under " << locale;
        }
    }
    // Restores "C" for the tests that follow. NaN is checked with isnan because NaN never compares
    // equal.
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(std::isnan(c_numbers::toDouble("nan")));
    EXPECT_TRUE(std::isnan(c_numbers::toFloat(" -NAN(1)")));
}

// A text without a number reads as +0; a number read as zero keeps its sign.
TEST(CNumbers, ZerosAreSignedOnlyWhenANumberWasRead)
{
    struct Case
    {
        const char* text;
        bool negative;
    };
    const Case cases[] = {
        {"-", false}, {"--1", false}, {"-+1", false},    {"- 1", false},   {"-abc", false},
        {"-0", true}, {"-0x", true},  {"-1e-400", true}, {"-0.0e5", true}, {"0x-1", false},
    };
    for (const Case& c : cases)
    {
        // The equality test also passes for -0, so the sign is checked separately with signbit.
        EXPECT_EQ(c_numbers::toDouble(c.text), 0.0) << c.text;
        EXPECT_EQ(std::signbit(c_numbers::toDouble(c.text)), c.negative) << c.text;
        EXPECT_EQ(std::signbit(c_numbers::toFloat(c.text)), c.negative) << c.text;
    }
}

TEST(CNumbers, FloatsRangeOnTheirOwn)
{
    // 1e39 fits in a double but overflows a float, which reads it as infinity.
    EXPECT_EQ(c_numbers::toFloat("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(c_numbers::toFloat("-1e39"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(c_numbers::toFloat("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(c_numbers::toFloat("1e-50"), 0.0f);
    EXPECT_EQ(c_numbers::toFloat("0.1"), 0.1f); // rounded once, not through double
}

TEST(CNumbers, IntegersTakeTheirBase)
{
    EXPECT_EQ(c_numbers::toLongLong(" -42x", 10), -42);
    EXPECT_EQ(c_numbers::toLongLong("0x1A", 0), 26);
    // With base 0 a leading "0" selects octal, so 017 is 15.
    EXPECT_EQ(c_numbers::toLongLong("017", 0), 15);
    EXPECT_EQ(c_numbers::toLongLong("z", 36), 35);
    // Overflow clamps to the largest long long.
    EXPECT_EQ(c_numbers::toLongLong("99999999999999999999", 10), std::numeric_limits<long long>::max());
    EXPECT_EQ(c_numbers::toLongLong("", 10), 0);
}
} // namespace
