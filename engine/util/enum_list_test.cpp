/*
 * Checks the enum-list parser and the mappings built on it against tables of inputs and expected
 * results, with each case's list text in its failure message. itemsOf walks an iterator from First
 * until IsDone and collects each item's text and value, checking that the indices run 0, 1, 2
 * without gaps. The walk tests compare those items with the expected ones and check Count
 * separately, because the two can disagree. The lookup tests check where FindIndex and FindValue
 * leave the iterator. The last tests trace positions and slider volts through the header's
 * rounding to values.
 */
#include "engine/util/enum_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Item
{
    std::u16string text;
    int32_t value;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& item)
{
    // Narrows each UTF-16 unit to char for gtest's failure output; the test texts are ASCII, so
    // they print as written.
    return os << '"' << std::string(item.text.begin(), item.text.end()) << "\"=" << item.value;
}

std::vector<Item> itemsOf(std::u16string_view list)
{
    std::vector<Item> items;
    EnumListIterator it(list);
    for (it.First(); !it.IsDone(); it.Next())
    {
        // The index must equal the number of items seen so far, so a skipped or repeated index
        // fails here, before the texts are compared.
        EXPECT_EQ(it.CurrentIndex(), static_cast<int32_t>(items.size()));
        // Copies the text because CurrentText is valid only until the iterator moves.
        items.push_back({std::u16string(it.CurrentText()), it.CurrentValue()});
    }
    return items;
}

struct ListCase
{
    std::u16string list;
    std::vector<Item> items;
    // Count is kept apart from the items because a trailing comma or a reversed range makes it
    // differ from the number of items walked.
    int32_t count;
};

TEST(EnumListIterator, WalksItemsWithTheirTextsValuesAndCount)
{
    const std::vector<ListCase> cases = {
        {u"Off,On", {{u"Off", 0}, {u"On", 1}}, 2},
        {u"Low=10,Mid,High=40", {{u"Low", 10}, {u"Mid", 11}, {u"High", 40}}, 3},
        {u"  Low  =  10 , Mid", {{u"Low", 10}, {u"Mid", 11}}, 2},
        {u"A=abc,B", {{u"A", 0}, {u"B", 1}}, 2},
        {u"A=,B", {{u"A", 0}, {u"B", 1}}, 2},
        {u"A=-5,B", {{u"A", -5}, {u"B", -4}}, 2},
        {u"A,,B", {{u"A", 0}, {u"", 1}, {u"B", 2}}, 3},
        {u"A,B,", {{u"A", 0}, {u"B", 1}}, 3}, // a trailing comma counts but starts no item
        {u",A", {{u"", 0}, {u"A", 1}}, 1},    // commas count only after the first character
        {u"Solo", {{u"Solo", 0}}, 1},
        {u"", {}, 0},
        {u"One,----,Two", {{u"One", 0}, {u"----", 1}, {u"Two", 2}}, 3},
        {u"range 1,4", {{u"1", 1}, {u"2", 2}, {u"3", 3}, {u"4", 4}}, 4},
        {u"range 3,3", {{u"3", 3}}, 1},
        {u"range 5", {{u"5", 5}}, 1},
        {u"range -2,0", {{u"-2", -2}, {u"-1", -1}, {u"0", 0}}, 3},
        {u"range 4,1", {}, 4}, // counted by distance, but walks nothing
        {u"range", {{u"0", 0}}, 1},
    };
    for (const auto& c : cases)
    {
        const std::string name(c.list.begin(), c.list.end());
        EXPECT_EQ(itemsOf(c.list), c.items) << name;
        // A fresh iterator, so Count is checked without any First or walk before it.
        EXPECT_EQ(EnumListIterator(c.list).Count(), c.count) << name;
    }
}

TEST(EnumListIterator, RecognisesMarkerKinds)
{
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"----", 1}, {u"------ Filters", 1}, {u"||||", 2}, {u">>>>Sub", 3}, {u"<<<<", 4},
        {u"---", 0},  {u"--=-", 0},           {u"aaaa", 0}, {u"Plain", 0},   {u"", 0},
    };
    for (const auto& [text, kind] : cases)
    {
        // Appending ",x" puts an item after each text, so even the empty text becomes a first item
        // and is checked, instead of forming an empty list.
        const std::u16string list = text + u",x";
        EnumListIterator it(list);
        it.First();
        EXPECT_EQ(it.MarkerKind(), kind) << std::string(text.begin(), text.end());
    }
}

TEST(EnumListIterator, LookupsSkipMarkers)
{
    EnumListIterator it(u"One,----,Two");
    // Index 1 is the "----" marker, so the lookup fails and leaves the iterator at the end rather
    // than on the marker.
    EXPECT_FALSE(it.FindIndex(1));
    EXPECT_TRUE(it.IsDone());
    ASSERT_TRUE(it.FindIndex(2));
    EXPECT_EQ(it.CurrentText(), u"Two");
    EXPECT_EQ(it.CurrentValue(), 2);
    // Only the marker has value 1, so this fails too; FindValue restarts, so the next call still
    // finds "One" at value 0.
    EXPECT_FALSE(it.FindValue(1));
    ASSERT_TRUE(it.FindValue(0));
    EXPECT_EQ(it.CurrentText(), u"One");
}

TEST(EnumListIterator, FindValueTakesTheFirstItemWithTheValue)
{
    // B repeats 3 and C follows as 4, so two items have value 3 and the first of them wins.
    EnumListIterator it(u"A=3,B=3,C");
    ASSERT_TRUE(it.FindValue(3));
    EXPECT_EQ(it.CurrentText(), u"A");
    EXPECT_EQ(it.CurrentIndex(), 0);
    ASSERT_TRUE(it.FindValue(4));
    EXPECT_EQ(it.CurrentText(), u"C");
}

TEST(EnumListIterator, FailedLookupsLeaveTheIteratorPastTheLastValue)
{
    // The end value is one past the last walked value: 9 + 1 = 10 and 4 + 1 = 5. "range 4,1" walks
    // nothing and stays at its minimum 4; the empty list stays at 0.
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"A=5,B=7,C=9", 10}, {u"range 1,4", 5}, {u"range 4,1", 4}, {u"", 0}};
    for (const auto& [list, endValue] : cases)
    {
        EnumListIterator it(list);
        EXPECT_FALSE(it.FindIndex(7));
        EXPECT_EQ(it.CurrentIndex(), -1);
        EXPECT_EQ(it.CurrentValue(), endValue);
        EXPECT_FALSE(it.FindValue(-100));
        EXPECT_EQ(it.CurrentValue(), endValue);
    }
}

TEST(EnumListIterator, RangeLookupsFindByIndexAndValue)
{
    // Seven items from -3: index 6 holds -3 + 6 = 3, and value -2 sits at index 1.
    EnumListIterator it(u"range -3,3");
    ASSERT_TRUE(it.FindIndex(6));
    EXPECT_EQ(it.CurrentValue(), 3);
    EXPECT_EQ(it.CurrentText(), u"3");
    ASSERT_TRUE(it.FindValue(-2));
    EXPECT_EQ(it.CurrentIndex(), 1);
    EXPECT_EQ(it.CurrentText(), u"-2");
    EXPECT_FALSE(it.FindIndex(-1));
    EXPECT_FALSE(it.FindValue(4));
}

TEST(EnumListIterator, ExtremeRangesStayBounded)
{
    // The distance would give 2^32 items, but Count is limited to 2^31 - 1, so the top value
    // 2147483647 lies past the last item that can be walked.
    EnumListIterator whole(u"range -2147483648,2147483647");
    EXPECT_EQ(whole.Count(), 2147483647);
    ASSERT_TRUE(whole.FindValue(-2147483647 - 1));
    EXPECT_EQ(whole.CurrentIndex(), 0);
    EXPECT_FALSE(whole.FindValue(2147483647)); // beyond the 2^31 - 1 items a range can hold

    // The step past 2147483647 happens in the 64-bit value, so the walk ends after two items
    // instead of wrapping around.
    EnumListIterator top(u"range 2147483646,2147483647");
    std::vector<int32_t> values;
    for (top.First(); !top.IsDone(); top.Next())
        values.push_back(top.CurrentValue());
    EXPECT_EQ(values, (std::vector<int32_t>{2147483646, 2147483647}));
}

TEST(NormalizedEnumValue, MapsValuesToPositions)
{
    EXPECT_EQ(normalizedFromEnumValue(u"A,B,C", 2), 1.0f);
    EXPECT_EQ(normalizedFromEnumValue(u"A,B,C", 1), 0.5f);
    EXPECT_EQ(normalizedFromEnumValue(u"A,B,C", 0), 0.0f);
    EXPECT_EQ(normalizedFromEnumValue(u"A,B,C", 7), 0.0f);
    EXPECT_EQ(normalizedFromEnumValue(u"A", 0), 0.0f);
    EXPECT_EQ(normalizedFromEnumValue(u"range 0,127", 127), 1.0f);
    EXPECT_EQ(normalizedFromEnumValue(u"", 0), 0.0f);
}

TEST(NormalizedEnumValue, MapsPositionsToValues)
{
    // Three items give index round(2 x position) with halves going up: 0.24 gives 0.48, index 0;
    // 0.25 gives 0.5, index 1; 0.74 gives 1.48, index 1; 0.75 gives 1.5, index 2. 3.0 and -0.5 are
    // clamped to the ends, and NaN picks index 0.
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 5},  {0.24f, 5}, {0.25f, 7}, {0.5f, 7},  {0.74f, 7},
        {0.75f, 9}, {1.0f, 9},  {3.0f, 9},  {-0.5f, 5}, {std::numeric_limits<float>::quiet_NaN(), 5},
    };
    for (const auto& [position, value] : cases)
        EXPECT_EQ(enumValueFromNormalized(u"A=5,B=7,C=9", position), value) << position;

    EXPECT_EQ(enumValueFromNormalized(u"", 0.5f), 0);
    EXPECT_EQ(enumValueFromNormalized(u"Solo=4", 0.9f), 4);
    // Eleven items from 10: index round(10 x 0.5) = 5, which holds value 15.
    EXPECT_EQ(enumValueFromNormalized(u"range 10,20", 0.5f), 15);
    // Index 1 is a marker, so the lookup fails and gives one past the last value.
    EXPECT_EQ(enumValueFromNormalized(u"One,----,Two", 0.5f), 3);
    // A trailing comma counts an item that does not exist.
    EXPECT_EQ(enumValueFromNormalized(u"A,B,", 1.0f), 2);
}
// A slider's saved volts read as the entry its signal (volts x 0.1) chose through "Voltage To List":
// entry i centred on i x 10 / (count - 1) V, half way between two rounding up, limited to the list.
TEST(SliderVoltsAsEnumValue, ChoosesTheEntryTheSliderChose)
{
    // The signal is volts x 0.1 and the index is round(2 x signal) with halves going up. 2.49 V
    // gives 0.498, index 0; 2.5 V gives 0.5, index 1; 7.5 V gives 1.5, index 2. "1e1" reads as 10
    // V. "nan", the empty text and "volts" all end at index 0.
    const std::pair<const char*, int32_t> three[] = {
        {"0", 5},  {"2.49", 5}, {"2.5", 7}, {"5", 7},   {"7.49", 7}, {"7.5", 9},   {"10", 9},  {"25", 9},
        {"-1", 5}, {"1", 5},    {"2", 5},   {"nan", 5}, {"", 5},     {"volts", 5}, {"1e1", 9},
    };
    for (const auto& [volts, value] : three)
        EXPECT_EQ(enumValueFromSliderText(u"A=5,B=7,C=9", volts), value) << volts;
    // Two items split at 5 V: 4.99 V gives 0.499, which rounds to index 0; 5 V gives exactly 0.5,
    // which rounds up to index 1.
    const std::pair<const char*, int32_t> two[] = {{"4.99", 0}, {"5", 1}, {"10", 1}, {"0", 0}};
    for (const auto& [volts, value] : two)
        EXPECT_EQ(enumValueFromSliderText(u"Free,LFO 1 Cycle", volts), value) << volts;
    // An empty list gives 0 whatever the volts. A single item gives its own value, because count -
    // 1 = 0 cancels the signal.
    EXPECT_EQ(enumValueFromSliderText(u"", "10"), 0);
    EXPECT_EQ(enumValueFromSliderText(u"Solo=4", "10"), 4);
    // "Voltage To List" walks markers as items.
    EXPECT_EQ(enumValueFromSliderText(u"One,----,Two", "5"), 1);
}
} // namespace
