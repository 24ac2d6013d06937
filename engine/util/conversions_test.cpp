/*
 * Tests the conversions in conversions.h. A table of cases takes each datatype from UTF-8 text to
 * raw bytes and back again. Further tests cover reading only a value's leading bytes, short
 * buffers, the wide-text route, the typed-value conversions, and the byte views of wide strings
 * and blobs. The hand-written raw bytes assume a little-endian machine, while the other
 * expectations are built with rawBytesOf in machine order.
 */
#include "engine/util/conversions.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds the expected bytes the same way the code under test does, by copying the value's memory.
template <typename T> RawBytes rawBytesOf(T value)
{
    RawBytes raw(sizeof(T));
    std::memcpy(raw.data(), &value, sizeof(T));
    return raw;
}

// `textBack` differs from `text` wherever parsing or formatting normalises the value, for example
// through truncation, rounding or dropped junk.
struct RawCase
{
    int datatype;
    std::string text;
    RawBytes raw;
    std::string textBack; // textFromRaw of `raw`
};

TEST(RawFromText, ConvertsEachDatatypeAndBack)
{
    // 70000 is 65536 + 4464, so keeping the low 16 bits gives 4464. 3.14159265 comes back at six
    // significant digits as 3.14159, and "-1e6" is formatted as "-1e+06". The newline in the blob
    // text is skipped by the decoder and is absent when the value is re-encoded.
    const std::vector<RawCase> cases = {
        {DT_ENUM, "300", {0x2C, 0x01}, "300"},
        {DT_ENUM, "-2", {0xFE, 0xFF}, "-2"},
        {DT_ENUM, "70000", rawBytesOf<int16_t>(4464), "4464"}, // 16 bits kept
        {DT_TEXT, "a\xC3\xA9", {'a', 0, 0xE9, 0}, "a\xC3\xA9"},
        {DT_TEXT, "", {}, ""},
        {DT_DOUBLE, "0.25", rawBytesOf(0.25), "0.25"},
        {DT_DOUBLE, "3.14159265", rawBytesOf(3.14159265), "3.14159"},
        {DT_BOOL, "1", {1}, "1"},
        {DT_BOOL, "5", {1}, "1"},
        {DT_BOOL, "0", {0}, "0"},
        {DT_BOOL, "true", {0}, "0"}, // read as an integer
        {DT_VOLTS, "0.5", rawBytesOf(0.5f), "0.5"},
        {DT_FLOAT, "-1e6", rawBytesOf(-1e6f), "-1e+06"},
        {DT_FLOAT, "junk", rawBytesOf(0.0f), "0"},
        {DT_INT, "-1", {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {DT_INT, " 12abc", rawBytesOf<int32_t>(12), "12"},
        {DT_BLOB, "Zm9v", {'f', 'o', 'o'}, "Zm9v"},
        {DT_BLOB, "Zm9v\nYg==", {'f', 'o', 'o', 'b'}, "Zm9vYg=="},
        {DT_MIDI, "12", {}, ""},
        {DT_INT64, "12", {}, ""},
        {DT_CLASS, "12", {}, ""},
        {DT_TEXT_UTF8, "abc", {}, ""},
        {7, "12", {}, ""},
    };
    // Each row is checked in both directions, and the datatype is streamed into the failure
    // message so a failing row can be found.
    for (const auto& c : cases)
    {
        EXPECT_EQ(rawFromText(c.datatype, c.text), c.raw) << c.datatype << " \"" << c.text << '"';
        EXPECT_EQ(textFromRaw(c.datatype, c.raw.data(), c.raw.size()), c.textBack) << c.datatype;
    }
}

// The fixed-size readers use only their own width from a longer buffer.
TEST(TextFromRaw, ReadsOnlyTheLeadingBytesOfItsWidth)
{
    const RawBytes enumAsFourBytes = {0x2C, 0x01, 0x00, 0x00};
    EXPECT_EQ(textFromRaw(DT_ENUM, enumAsFourBytes.data(), enumAsFourBytes.size()), "300");
    const RawBytes two = {2};
    EXPECT_EQ(textFromRaw(DT_BOOL, two.data(), two.size()), "2"); // the byte as an unsigned number
    const RawBytes oddText = {'h', 0, 'i', 0, 'x'};
    // Five bytes give two code units, so the trailing 'x' is dropped.
    EXPECT_EQ(textFromRaw(DT_TEXT, oddText.data(), oddText.size()), "hi");
}

// A buffer shorter than the datatype's width gives empty text rather than a partial read.
TEST(TextFromRaw, ShortValuesGiveEmptyText)
{
    const RawBytes one = {1};
    EXPECT_EQ(textFromRaw(DT_ENUM, one.data(), 1), "");
    EXPECT_EQ(textFromRaw(DT_INT, one.data(), 1), "");
    EXPECT_EQ(textFromRaw(DT_FLOAT, one.data(), 1), "");
    EXPECT_EQ(textFromRaw(DT_DOUBLE, one.data(), 1), "");
    // A null pointer with a zero count is accepted and gives empty text.
    EXPECT_EQ(textFromRaw(DT_BOOL, nullptr, 0), "");
    EXPECT_EQ(textFromRaw(DT_BLOB, nullptr, 0), "");
}

// Wide text must produce the same bytes as the narrow table for each datatype.
TEST(RawFromWideText, FollowsTheSameTable)
{
    EXPECT_EQ(rawFromWideText(DT_ENUM, u"300"), (RawBytes{0x2C, 0x01}));
    EXPECT_EQ(rawFromWideText(DT_TEXT, u"\u00E9"), (RawBytes{0xE9, 0x00}));
    EXPECT_EQ(rawFromWideText(DT_DOUBLE, u"0.25"), rawBytesOf(0.25));
    // -3 is non-zero, so the stored byte is the true value 1.
    EXPECT_EQ(rawFromWideText(DT_BOOL, u"-3"), RawBytes{1});
    EXPECT_EQ(rawFromWideText(DT_VOLTS, u"5"), rawBytesOf(5.0f));
    EXPECT_EQ(rawFromWideText(DT_FLOAT, u"0.5"), rawBytesOf(0.5f));
    EXPECT_EQ(rawFromWideText(DT_INT, u"-9"), rawBytesOf<int32_t>(-9));
    EXPECT_EQ(rawFromWideText(DT_BLOB, u"Zm9v"), (RawBytes{'f', 'o', 'o'}));
    // Int64 and midi have no raw form, whichever text route is used.
    EXPECT_EQ(rawFromWideText(DT_INT64, u"5"), RawBytes{});
    EXPECT_EQ(rawFromWideText(DT_MIDI, u"5"), RawBytes{});
}

TEST(ValueText, ReadsAndWritesEachValueType)
{
    EXPECT_EQ(valueFromText<int32_t>(" -17x"), -17);
    EXPECT_EQ(valueFromText<float>("2.5"), 2.5f);
    EXPECT_TRUE(valueFromText<bool>("2"));
    EXPECT_FALSE(valueFromText<bool>("true"));
    EXPECT_EQ(valueFromText<std::u16string>("\xE2\x82\xAC"), u"\u20AC");
    EXPECT_EQ(valueFromText<Blob>("Zm8="), (Blob{'f', 'o'}));

    // The base-10 parse stops at the 'x', so the result is 0 and not 16.
    EXPECT_EQ(valueFromWideText<int32_t>(u"0x10"), 0);
    EXPECT_EQ(valueFromWideText<float>(u"-0.125"), -0.125f);
    EXPECT_TRUE(valueFromWideText<bool>(u"1"));
    EXPECT_FALSE(valueFromWideText<bool>(u"0"));
    EXPECT_EQ(valueFromWideText<std::u16string>(u"copy"), u"copy");

    EXPECT_EQ(textFromValue(int32_t{-5}), "-5");
    // 1/3 is formatted at six significant digits.
    EXPECT_EQ(textFromValue(1.0f / 3.0f), "0.333333");
    EXPECT_EQ(textFromValue(true), "1");
    EXPECT_EQ(textFromValue(false), "0");
    EXPECT_EQ(textFromValue(std::u16string(u"\u20AC")), "\xE2\x82\xAC");
    EXPECT_EQ(textFromValue(Blob{'f', 'o', 'o'}), "Zm9v");
}

TEST(RawBytes, WideStringsAndBlobsExposeTheirBytes)
{
    const std::u16string text = u"ab";
    EXPECT_EQ(rawSizeOf(text), 4u);
    EXPECT_EQ(rawPointerOf(text), static_cast<const void*>(text.data()));
    const RawBytes raw = rawBytesFromWide(text);
    EXPECT_EQ(raw, (RawBytes{'a', 0, 'b', 0}));
    EXPECT_EQ(wideFromRawBytes(raw.data(), static_cast<int64_t>(raw.size())), text);
    // Three bytes give one code unit, because count / 2 rounds down.
    EXPECT_EQ(wideFromRawBytes(raw.data(), 3), u"a");
    EXPECT_EQ(wideFromRawBytes(raw.data(), 0), u"");
    // A negative count gives an empty string instead of a huge allocation.
    EXPECT_EQ(wideFromRawBytes(raw.data(), -4), u"");

    const uint8_t bytes[] = {1, 2, 3};
    const Blob blob = blobFromRawBytes(bytes, sizeof bytes);
    EXPECT_EQ(blob, (Blob{1, 2, 3}));
    EXPECT_EQ(rawSizeOf(blob), 3u);
    EXPECT_EQ(rawPointerOf(blob), static_cast<const void*>(blob.data()));
    // A null pointer gives an empty blob even when the count is non-zero.
    EXPECT_TRUE(blobFromRawBytes(nullptr, 5).empty());
}
} // namespace
