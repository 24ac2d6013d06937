#include "modules/builtin/common/sample_groups.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Where each walk over `count` samples calls its routines: the group starts, then the single samples.
struct GroupWalk
{
    std::vector<int32_t> groups;
    std::vector<int32_t> singles;
};

GroupWalk expectedWalk(int32_t count, bool singlesAtTheEnd)
{
    GroupWalk walk;
    int32_t i = 0;
    for (; singlesAtTheEnd ? i + 4 <= count : i < count; i += 4)
        walk.groups.push_back(i);
    for (; singlesAtTheEnd && i < count; ++i)
        walk.singles.push_back(i);
    return walk;
}
} // namespace

// Every count from none to past several runs of four groups: each group once, in order, and for the
// form that writes nothing past the count, the remaining samples one by one after the last group.
TEST(SampleGroups, EveryCountVisitsEachGroupOnceInOrderAndTheRestSampleBySample)
{
    for (int32_t count = 0; count <= 200; ++count)
    {
        SCOPED_TRACE(count);
        GroupWalk whole;
        sample_groups::forEachWholeGroup(count, [&](int32_t i) { whole.groups.push_back(i); });
        EXPECT_EQ(whole.groups, expectedWalk(count, false).groups);

        GroupWalk laidOut;
        sample_groups::forEachWholeGroup(sample_groups::WholeGroups(count),
                                         [&](int32_t i) { laidOut.groups.push_back(i); });
        EXPECT_EQ(laidOut.groups, expectedWalk(count, false).groups);

        GroupWalk inside;
        sample_groups::forEachSampleInGroups(
            count, [&](int32_t i) { inside.groups.push_back(i); },
            [&](int32_t i) { inside.singles.push_back(i); });
        const GroupWalk expected = expectedWalk(count, true);
        EXPECT_EQ(inside.groups, expected.groups);
        EXPECT_EQ(inside.singles, expected.singles);
    }
}
