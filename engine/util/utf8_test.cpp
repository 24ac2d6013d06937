/*
 * Tests two pairs of UTF-8/UTF-16 conversions and one buffer copy. decodeUtf8 and encodeUtf8
 * follow the byte rules leniently: each 16-bit unit is its own code point, so any unit string,
 * lone surrogates included, comes back unchanged. widenUtf8String and narrowUtf8Path are strict:
 * bad bytes or unpaired surrogates become U+FFFD, and a surrogate pair becomes one four-byte
 * sequence. The tests are tables, and each failure names the row that failed.
 */
#include "engine/util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One input byte string and the UTF-16 units expected from it, used by both the lenient and the
// strict decoder tables.
struct DecodeCase
{
    std::string bytes;
    std::u16string units;
};

// A stray continuation byte becomes a 0 unit. An unfinished sequence is dropped when the text ends
// or when an ASCII or lead byte starts something new. Encoded surrogates and overlong forms are
// decoded, not refused, so the six-byte surrogate form yields the same two units as the four-byte
// form.
TEST(DecodeUtf8, DecodesValidAndInvalidSequencesByTheByteRules)
{
    const std::vector<DecodeCase> cases = {
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x8E\xB5", {char16_t(0xD83C), char16_t(0xDFB5)}},
        {"\x80", std::u16string(1, u'\0')}, // stray continuation byte
        {"a\x80\x80"
         "b",
         {u'a', 0, 0, u'b'}},
        {"\xC3", u""}, // unfinished at the end
        {"A\xC3"
         "B",
         u"AB"},                              // ASCII drops the unfinished sequence
        {"\xC3\xE2\x82\xAC", u"\u20AC"},      // a lead byte drops it too
        {"\xED\xA0\xBC", {char16_t(0xD83C)}}, // encoded surrogate passes through
        {"\xED\xA0\xBC\xED\xBE\xB5", {char16_t(0xD83C), char16_t(0xDFB5)}},
        {"\xC0\x80", std::u16string(1, u'\0')}, // overlong zero is decoded, not refused
    };
    // The row index goes into the failure message so the failing case can be found in the table.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(decodeUtf8(cases[i].bytes), cases[i].units) << "case " << i;
    // F8 carries 3 payload bits like F0: F8 88 80 80 decodes to 0x8000, a single unit.
    EXPECT_EQ(decodeUtf8(std::string("\xF8\x88\x80\x80")), std::u16string(1, char16_t(0x8000)));
}

// A null pointer reads as empty. The pointer form stops at the first zero byte, while the
// string_view form keeps zeros inside its length.
TEST(DecodeUtf8, PointerFormStopsAtTerminatorAndAcceptsNull)
{
    EXPECT_EQ(decodeUtf8(static_cast<const char*>(nullptr)), u"");
    const char text[] = "ab\0cd";
    EXPECT_EQ(decodeUtf8(text), u"ab");
    // Only the five-character view reaches "cd"; the array's own terminator lies beyond it.
    EXPECT_EQ(decodeUtf8(std::string_view(text, 5)), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(decodeUtf8String("x\xC3\xA9"), u"x\u00E9");
}

// Each unit is encoded alone, so a surrogate pair becomes two three-byte sequences rather than one
// four-byte sequence, and decodeUtf8 turns them back into the same pair.
TEST(EncodeUtf8, EncodesEachUnitAsItsOwnCodePoint)
{
    EXPECT_EQ(encodeUtf8(u"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
    const std::u16string pair = {char16_t(0xD83C), char16_t(0xDFB5)};
    const std::string encoded = encodeUtf8(pair);
    EXPECT_EQ(encoded, "\xED\xA0\xBC\xED\xBE\xB5");
    EXPECT_EQ(decodeUtf8(encoded), pair);
    // A 0 unit encodes as one zero byte, not as the two-byte overlong form.
    EXPECT_EQ(encodeUtf8(std::u16string(1, u'\0')), std::string(1, '\0'));
}

TEST(EncodeUtf8, RoundTripsEveryBmpUnitThroughDecode)
{
    std::u16string all;
    // The counter is char32_t so that u <= 0xFFFF can turn false; a char16_t counter would wrap to
    // 0 and loop forever.
    for (char32_t u = 0; u <= 0xFFFF; ++u)
        all.push_back(static_cast<char16_t>(u));
    // The string_view form is needed because unit 0 encodes as a zero byte, where the pointer form
    // would stop.
    EXPECT_EQ(decodeUtf8(std::string_view(encodeUtf8(all))), all);
}

// Each bad part becomes its own U+FFFD. C0 80 gives two, since C0 never starts a valid sequence.
// The encoded surrogate gives three, and F4 90 80 80, which is above 10FFFF, gives four. E2 82
// followed by "A" gives one, then the "A".
TEST(WidenUtf8, DecodesStrictlyWithReplacementCharacters)
{
    const std::vector<DecodeCase> cases = {
        {"name.txt", u"name.txt"},
        {"\xF0\x9F\x8E\xB5", {char16_t(0xD83C), char16_t(0xDFB5)}},
        {"\xC3\xA9", u"\u00E9"},
        {"\x80", u"\uFFFD"},
        {"\xC3", u"\uFFFD"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\xBC", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above 10FFFF
        {"\xE2\x82"
         "A",
         u"\uFFFDA"}, // truncated sequence is one bad subpart
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(widenUtf8String(cases[i].bytes), cases[i].units) << "case " << i;
    EXPECT_EQ(widenUtf8Chars(nullptr), u"");
    EXPECT_EQ(widenAnsiChars("Container"), u"Container");
}

// A pair joins into one four-byte sequence that widenUtf8String reads back. A lone high or low
// surrogate becomes U+FFFD's three bytes.
TEST(NarrowUtf8Path, JoinsSurrogatePairsAsFileSystemsStoreThem)
{
    const std::u16string name = {u'a', char16_t(0xD83C), char16_t(0xDFB5), u'.', u'x'};
    const std::string path = narrowUtf8Path(name);
    EXPECT_EQ(path, "a\xF0\x9F\x8E\xB5.x");
    EXPECT_EQ(widenUtf8String(path), name);
    EXPECT_EQ(narrowUtf8Path(std::u16string(1, char16_t(0xD83C))), "\xEF\xBF\xBD");
    EXPECT_EQ(narrowUtf8Path(std::u16string(1, char16_t(0xDFB5)) + u"z"), "\xEF\xBF\xBDz");
}

// At most `capacity` units are written, the terminator included. For example, "abcdef" with
// capacity 4 gives "abc" plus 0, and capacity 1 gives only the terminator.
TEST(CopyToWideBuffer, CutsToCapacityAndAlwaysTerminates)
{
    struct Case
    {
        std::u16string text;
        int32_t capacity;
        std::u16string expected; // buffer contents up to and including the terminator
    };
    const Case cases[] = {
        {u"abcdef", 4, std::u16string(u"abc\0", 4)}, {u"abc", 4, std::u16string(u"abc\0", 4)},
        {u"ab", 4, std::u16string(u"ab\0", 3)},      {u"", 4, std::u16string(1, u'\0')},
        {u"abc", 1, std::u16string(1, u'\0')},
    };
    for (const auto& c : cases)
    {
        // The buffer is prefilled with '#' so that any write past the terminator would show.
        std::u16string buffer(8, u'#');
        copyToWideBuffer(c.text, buffer.data(), c.capacity);
        EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(buffer.substr(c.expected.size()), std::u16string(8 - c.expected.size(), u'#'));
    }
    std::u16string untouched(2, u'#');
    // Capacity 0 writes nothing, not even a terminator.
    copyToWideBuffer(u"abc", untouched.data(), 0);
    EXPECT_EQ(untouched, u"##");
}
} // namespace
