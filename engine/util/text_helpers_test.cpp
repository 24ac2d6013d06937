/*
 * Table-driven checks of the tokenizer's quoting, blank and zero-byte rules, and of the slicing,
 * null and escaping helpers, with each failure naming its input.
 */
#include "engine/util/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(SplitCommandLine, SplitsOnBlanksAndGroupsQuotes)
{
    using Tokens = std::vector<std::string>;
    // Each pair maps an input to the exact token list. The cases with quotes next to bare text
    // check that a quote both ends one token and opens the next, and that a quote of the other
    // kind stays inside a quoted token.
    const std::pair<std::string, Tokens> cases[] = {
        {"10 10.5", {"10", "10.5"}},
        {"  10   10.5  ", {"10", "10.5"}},
        {"'a b' \"c d\"", {"a b", "c d"}},
        {"''", {""}},
        {"'' \"\" x", {"", "", "x"}},
        {"a\tb c", {"a\tb", "c"}}, // a tab inside a token belongs to it
        {"\ta", {"a"}},            // but is skipped between tokens
        {"ab'cd ef'gh", {"ab", "cd ef", "gh"}},
        {"x\"\"", {"x", ""}},
        {"\"it's\"", {"it's"}},
        {"'open quote", {"open quote"}},
        {"", {}},
        {"   ", {}},
        {std::string("a\0b", 3), {"a"}}, // a zero byte ends the text
    };
    for (const auto& [text, expected] : cases)
    {
        Tokens tokens;
        splitCommandLine(text, tokens);
        EXPECT_EQ(tokens, expected) << '"' << text << '"';
    }
}

TEST(SplitCommandLine, AppendsToExistingTokens)
{
    // The vector is filled in advance to show that the function appends rather than clearing it.
    std::vector<std::string> tokens = {"kept"};
    splitCommandLine("1 2", tokens);
    EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "1", "2"}));
}

TEST(TextHelpers, LeftAndRightCharsClampToTheText)
{
    EXPECT_EQ(leftChars(u"abcdef", 2), u"ab");
    EXPECT_EQ(leftChars(u"ab", 5), u"ab");
    EXPECT_EQ(leftChars(u"ab", 0), u"");
    EXPECT_EQ(leftChars(u"ab", -1), u"");
    EXPECT_EQ(rightChars(u"name.tsm", 4), u".tsm");
    EXPECT_EQ(rightChars(u"ab", 5), u"ab");
    EXPECT_EQ(rightChars(u"ab", -2), u"");
    EXPECT_EQ(rightCharsNarrow("name.tsm", 3), "tsm");
    EXPECT_EQ(rightCharsNarrow("ab", 3), "ab");
    EXPECT_STREQ(nullToEmpty(nullptr), "");
    EXPECT_STREQ(nullToEmpty("x"), "x");
}

TEST(TextHelpers, PrintableAsciiEscapesEveryOtherByte)
{
    // The backslash case checks that an escaped byte and a literal \x41 in the input cannot come
    // out the same, because the input's backslash is doubled.
    const struct
    {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"Level 1 (dB)", "Level 1 (dB)"},
        {std::string_view("a\0b", 3), "a\\x00b"},
        {"\x1B[2J\r\n\t\x7F", "\\x1B[2J\\x0D\\x0A\\x09\\x7F"},
        {"\x80\xFF\xC3\xA9", "\\x80\\xFF\\xC3\\xA9"},
        {"C:\\x41", "C:\\\\x41"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(printableAscii(c.text), c.shown) << c.shown;
    }
}
} // namespace
