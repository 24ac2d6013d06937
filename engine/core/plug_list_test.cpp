/*
 * Checks PlugList through its public calls: order across the inline slot and each doubling,
 * removal of only the first match, and reuse after clear. Plugs are distinct addresses in one
 * static byte array, compared but never dereferenced.
 */
#include "engine/core/plug_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Stand-ins: the list only keeps the addresses.
UPlug* plugAt(int index)
{
    // Eight bytes give indices 0 to 7 an address each, and the tests use no index above 6.
    static char places[8];
    return reinterpret_cast<UPlug*>(&places[index]);
}

void append(PlugList& list, const std::vector<int>& indices)
{
    for (int index : indices)
        list.push_back(plugAt(index));
}
} // namespace

TEST(PlugList, KeepsTheOrderAcrossTheInlineRoomAndEveryGrowth)
{
    // Counts 0 to 7 cover the empty list, the inline slot (1), and growth to room 2, 4 and 8 on
    // the 2nd, 3rd and 5th push.
    for (int count = 0; count <= 7; ++count)
    {
        PlugList list;
        std::vector<UPlug*> expected;
        for (int i = 0; i < count; ++i)
        {
            list.push_back(plugAt(i));
            expected.push_back(plugAt(i));
        }
        EXPECT_EQ(list.ToVector(), expected) << count << " plugs";
        EXPECT_EQ(list.size(), static_cast<size_t>(count));
        EXPECT_EQ(list.empty(), count == 0);
        if (count > 0)
        {
            EXPECT_EQ(list.front(), plugAt(0));
            EXPECT_EQ(list.back(), plugAt(count - 1));
            EXPECT_EQ(list[static_cast<size_t>(count - 1)], plugAt(count - 1));
        }
    }
}

TEST(PlugList, RemovesOnlyTheFirstOccurrenceAndKeepsTheRestInOrder)
{
    struct Case
    {
        std::vector<int> start;
        int removed;
        std::vector<int> left;
    };
    // Each case gives the indices appended, the one removed and the order left. For example,
    // removing 1 from {3,1,4,1,5} shifts 4,1,5 left, which gives {3,4,1,5}.
    const Case cases[] = {
        {{0}, 0, {}},                 // the inline one
        {{0}, 1, {0}},                // absent
        {{}, 0, {}},                  // empty
        {{0, 1, 2}, 0, {1, 2}},       // the first of several
        {{0, 1, 2}, 2, {0, 1}},       // the last
        {{0, 1, 0, 2}, 0, {1, 0, 2}}, // twice: the first goes
        {{3, 1, 4, 1, 5}, 1, {3, 4, 1, 5}},
    };
    for (const Case& c : cases)
    {
        PlugList list;
        append(list, c.start);
        list.RemoveFirst(plugAt(c.removed));
        std::vector<UPlug*> left;
        for (int index : c.left)
            left.push_back(plugAt(index));
        EXPECT_EQ(list.ToVector(), left);
    }
}

TEST(PlugList, TakesNewPlugsAfterBeingEmptied)
{
    // Emptied from heap room and from the inline room: both take plugs again.
    for (const std::vector<int>& start : {std::vector<int>{0, 1, 2}, std::vector<int>{0}})
    {
        PlugList list;
        append(list, start);
        list.clear();
        EXPECT_TRUE(list.empty());
        // An emptied list keeps its room, inline or on the heap, so begin and end meet at the same
        // pointer.
        EXPECT_EQ(list.begin(), list.end());
        list.push_back(plugAt(5));
        list.push_back(plugAt(6));
        EXPECT_EQ(list.ToVector(), (std::vector<UPlug*>{plugAt(5), plugAt(6)}));
    }
}
