/*
 * Tests LentView, which points the buffer members of the input plugs it holds at whatever samples
 * it is shown. Readers builds input plugs whose memberAddress points into its own members vector,
 * each member first set to its own mark. After Show, a member equal to the shown address proves
 * the view moved it, and one still equal to its mark proves the view left it alone. Each test
 * sizes caller-owned room with RoomFor, builds the view over it, adds and removes readers, calls
 * Show and checks every member.
 */
#include "engine/core/lent_view.h"

#include "engine/core/plug.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Inputs with buffer members, each member starting at its own mark.
struct Readers
{
    // members is sized before any address is taken because the plugs keep &members[i]; growing the
    // vector later could move its storage and leave the plugs pointing at freed memory.
    explicit Readers(size_t count) : members(count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            plugs.push_back(std::make_unique<UPlug>(nullptr, DIR_IN, DT_VOLTS));
            plugs.back()->memberAddress = &members[i];
            members[i] = Mark(i);
        }
    }
    float* Mark(size_t i) { return marks + i; }

    float marks[8] = {};
    std::vector<float*> members;
    std::vector<std::unique_ptr<UPlug>> plugs;
};
} // namespace

TEST(LentView, MovesTheReadersThatStayWhicheverLeaves)
{
    float host[4] = {};
    struct Case
    {
        size_t readers;
        std::vector<size_t> leaving; // in this order
    };
    // Cases remove nothing, each single position of one to three readers, and several readers in
    // varied orders. For example, {4, {0, 3, 1}} drops the first, then the last, then a middle
    // one, leaving only reader 2 to follow.
    const Case cases[] = {
        {1, {}},  {1, {0}},    {2, {0}},    {2, {1}},       {3, {0}},       {3, {1}},
        {3, {2}}, {3, {0, 1}}, {3, {2, 0}}, {4, {0, 3, 1}}, {4, {1, 0, 2}}, {4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        Readers readers(c.readers);
        std::vector<LentView::Reader> room(LentView::RoomFor(c.readers));
        LentView view(128, room.data(), c.readers);
        for (auto& plug : readers.plugs)
            view.AddReader(plug.get());
        std::vector<bool> left(c.readers);
        for (size_t i : c.leaving)
        {
            view.RemoveReader(readers.plugs[i].get());
            left[i] = true;
        }
        // A reader the view does not hold changes nothing.
        UPlug stranger(nullptr, DIR_IN, DT_VOLTS);
        view.RemoveReader(&stranger);

        view.Show(host);
        EXPECT_EQ(view.samples, host);
        for (size_t i = 0; i < c.readers; ++i)
            EXPECT_EQ(readers.members[i], left[i] ? readers.Mark(i) : host)
                << c.readers << " readers, reader " << i;

        // Those that left come back and follow again.
        for (size_t i : c.leaving)
            view.AddReader(readers.plugs[i].get());
        // A second address shows that readers added back follow too: every member must now equal
        // host + 1, not host.
        view.Show(host + 1);
        for (size_t i = 0; i < c.readers; ++i)
            EXPECT_EQ(readers.members[i], host + 1) << c.readers << " readers, reader " << i;
        EXPECT_FALSE(view.Overflowed());
    }
}

TEST(LentView, OverflowsOnlyPastItsCapacity)
{
    float host[4] = {};
    for (size_t capacity = 0; capacity <= 3; ++capacity)
    {
        Readers readers(capacity + 1);
        std::vector<LentView::Reader> room(LentView::RoomFor(capacity));
        LentView view(128, room.data(), capacity);
        for (size_t i = 0; i < capacity; ++i)
            view.AddReader(readers.plugs[i].get());
        EXPECT_FALSE(view.Overflowed()) << capacity;
        view.AddReader(readers.plugs[capacity].get());
        // With capacity 2, readers 0 and 1 fit; adding reader 2 sets Overflowed, and Show moves
        // only the first two, leaving reader 2 at Mark(2).
        EXPECT_TRUE(view.Overflowed()) << capacity;

        view.Show(host);
        for (size_t i = 0; i < capacity; ++i)
            EXPECT_EQ(readers.members[i], host) << capacity << ", reader " << i;
        EXPECT_EQ(readers.members[capacity], readers.Mark(capacity)) << capacity;
    }
}

TEST(LentView, LeavesReadersWithoutABufferMemberToReadItsSamples)
{
    float host[4] = {};
    Readers readers(1);
    UPlug plain(nullptr, DIR_IN, DT_VOLTS);
    std::vector<LentView::Reader> room(LentView::RoomFor(1));
    LentView view(128, room.data(), 1);
    view.AddReader(&plain);
    view.AddReader(readers.plugs[0].get());
    // Capacity is 1, yet adding the plain plug first did not overflow it, so a plug without a
    // buffer member takes no room and the second reader still follows.
    EXPECT_FALSE(view.Overflowed());
    view.Show(host);
    EXPECT_EQ(readers.members[0], host);
}
