#include "packs/shapers/shapes/shared_shape_tables.h"

#include "packs/shapers/shapes/shape_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace
{
// A parsed and index-converted shape, as the waveshaper holds it; each `n` below 90 gives another.
std::vector<ShapeNode> shapeNumbered(int n)
{
    const std::string text = "(-5,-5)(0," + std::to_string(-4.5 + 0.1 * n) + ")(5,5)";
    ShapeNodes nodes{};
    const int32_t count = parseTableShape(std::u16string(text.begin(), text.end()), nodes);
    return {nodes.begin(), nodes.begin() + count};
}

std::vector<float> built(const std::vector<ShapeNode>& nodes, int32_t mode)
{
    std::vector<float> table(kShapeTableSize, 0.0f);
    buildTable(nodes.data(), static_cast<int32_t>(nodes.size()), mode, table.data());
    return table;
}

const float* hold(SharedShapeTable& user, const std::vector<ShapeNode>& nodes, int32_t mode)
{
    return user.hold(nodes.data(), static_cast<int32_t>(nodes.size()), mode);
}

// A table's entries; none for no table (a user left without one fails the comparison it is in).
std::vector<float> contents(const float* table)
{
    if (!table)
        return {};
    return {table, table + kShapeTableSize};
}
} // namespace

TEST(SharedShapeTables, UsersOfOneShapeAndModeReadOneTableAsBuilt)
{
    SharedShapeTable a;
    SharedShapeTable b;
    for (int32_t mode = kInterpolationLinear; mode <= kInterpolationLagrange; ++mode)
    {
        const float* first = hold(a, shapeNumbered(1), mode);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(contents(first), built(shapeNumbered(1), mode)) << "mode " << mode;
        EXPECT_EQ(hold(b, shapeNumbered(1), mode), first) << "mode " << mode;
        // Holding the held shape again keeps it.
        EXPECT_EQ(hold(a, shapeNumbered(1), mode), first) << "mode " << mode;
    }
    // Another shape is a table of its own, and moving to it leaves the other holder's table as it was.
    const float* other = hold(a, shapeNumbered(2), kInterpolationLagrange);
    EXPECT_NE(other, hold(b, shapeNumbered(1), kInterpolationLagrange));
    EXPECT_EQ(contents(other), built(shapeNumbered(2), kInterpolationLagrange));
    EXPECT_EQ(contents(hold(b, shapeNumbered(1), kInterpolationLagrange)),
              built(shapeNumbered(1), kInterpolationLagrange));
    // Counts that make no curve hold nothing.
    EXPECT_EQ(a.hold(shapeNumbered(1).data(), 1, kInterpolationLinear), nullptr);
    EXPECT_EQ(a.hold(shapeNumbered(1).data(), kMaxShapeNodes + 1, kInterpolationLinear), nullptr);
}

TEST(SharedShapeTables, ATableLetGoByItsLastHolderIsFoundAgainUntilANewShapeTakesItsPlace)
{
    SharedShapeTable a;
    SharedShapeTable b;
    SharedShapeTable c;
    // Claimed in turn, so `below` is the lower place.
    const float* below = hold(c, shapeNumbered(10), kInterpolationSpline);
    const float* first = hold(a, shapeNumbered(11), kInterpolationSpline);
    hold(b, shapeNumbered(11), kInterpolationSpline);
    ASSERT_LT(below, first);
    // While one holder remains, the place is not free.
    a.letGo();
    const float* second = hold(a, shapeNumbered(12), kInterpolationSpline);
    EXPECT_NE(second, first);
    EXPECT_EQ(contents(hold(b, shapeNumbered(11), kInterpolationSpline)),
              built(shapeNumbered(11), kInterpolationSpline));
    // Let go by all, the table is found again, though a lower place is free.
    b.letGo();
    c.letGo();
    EXPECT_EQ(hold(c, shapeNumbered(11), kInterpolationSpline), first);
    // A user moving through many shapes reuses the place it lets go of each time, so the storage
    // keeps no more tables than its users hold.
    const float* moving = hold(b, shapeNumbered(13), kInterpolationSpline);
    for (int n = 14; n < 80; ++n)
    {
        const float* table = hold(b, shapeNumbered(n), kInterpolationSpline);
        // More moves than the storage has places: a place never freed leaves the user without one.
        ASSERT_NE(table, nullptr) << n;
        EXPECT_EQ(table, moving) << n;
        ASSERT_EQ(contents(table), built(shapeNumbered(n), kInterpolationSpline)) << n;
    }
}

TEST(SharedShapeTables, EveryUserHoldsAShapeOfItsOwnAtOnceAndUsersBeyondThePlacesBuildTheirOwn)
{
    // Shapes no other user holds, moving from one to the next: each user needs a place of its own at
    // every moment, and the users of four threads together fill every place of the storage's first
    // chunks. Run under the thread sanitizer too: claims and finds race.
    constexpr int kThreads = 4;
    constexpr int kUsersPerThread = 16;
    const auto shapeOf = [](int user, int step)
    {
        auto nodes = shapeNumbered(user % 80);
        nodes[1].x += static_cast<float>(step % 2 + 2 * (user / 80));
        return nodes;
    };
    std::vector<std::vector<std::unique_ptr<SharedShapeTable>>> users(kThreads);
    for (auto& own : users)
    {
        for (int u = 0; u < kUsersPerThread; ++u)
            own.push_back(std::make_unique<SharedShapeTable>());
    }
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int step = 0; step < 6; ++step)
                {
                    for (int u = 0; u < kUsersPerThread; ++u)
                    {
                        const int user = t * kUsersPerThread + u;
                        const auto nodes = shapeOf(user, step);
                        const float* table = hold(*users[static_cast<size_t>(t)][static_cast<size_t>(u)],
                                                  nodes, kInterpolationLinear);
                        wrong[static_cast<size_t>(t)] +=
                            !table || contents(table) != built(nodes, kInterpolationLinear);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;

    // The storage stops growing at its last place; a user beyond it builds into a table of its own.
    std::vector<std::unique_ptr<SharedShapeTable>> more;
    while (more.size() < static_cast<size_t>(kSharedShapePlaces - kThreads * kUsersPerThread + 1))
        more.push_back(std::make_unique<SharedShapeTable>());
    const auto shape = shapeNumbered(5);
    const float* shared = hold(*more.front(), shape, kInterpolationSpline);
    const float* own = hold(*more.back(), shape, kInterpolationSpline);
    EXPECT_NE(own, shared);
    EXPECT_EQ(contents(own), built(shape, kInterpolationSpline));
    EXPECT_EQ(contents(shared), contents(own));
}

TEST(SharedShapeTables, ATextIsHeldAsTheShapeItParsesTo)
{
    const std::u16string text = u"(-5,-5)(-2,4)(1,-3)(5,5)";
    ShapeNodes nodes{};
    const int32_t count = parseTableShape(text, nodes);
    const std::vector<ShapeNode> shape(nodes.begin(), nodes.begin() + count);
    // Past the longest kept text, with the same nodes.
    const std::u16string longText = text + std::u16string(kSharedShapeTextUnits, u' ');
    struct Case
    {
        std::u16string text;
        int32_t mode;
    };
    const std::vector<Case> cases = {
        {text, kInterpolationLinear},
        {text, kInterpolationLagrange},
        {u"(-5.0,-5)(-2,4.00)(1,-3)(5,5)", kInterpolationLagrange},
        {longText, kInterpolationSpline},
    };
    SharedShapeTable byNodes;
    for (const Case& c : cases)
    {
        SharedShapeTable a;
        SharedShapeTable b;
        const float* first = nullptr;
        const float* second = nullptr;
        EXPECT_EQ(a.holdText(c.text, c.mode, first), count);
        EXPECT_EQ(b.holdText(c.text, c.mode, second), count);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, hold(byNodes, shape, c.mode));
        EXPECT_EQ(contents(first), built(shape, c.mode));
        // The held shape in another mode, and back.
        EXPECT_EQ(contents(a.holdInMode(kInterpolationSpline)), built(shape, kInterpolationSpline));
        EXPECT_EQ(a.holdInMode(c.mode), first);
    }

    // No shape: nothing held any more.
    SharedShapeTable user;
    const float* table = nullptr;
    EXPECT_EQ(user.holdInMode(kInterpolationLinear), nullptr);
    user.holdText(text, kInterpolationSpline, table);
    EXPECT_EQ(contents(user.holdInMode(kInterpolationLagrange)), built(shape, kInterpolationLagrange));
    // Another user takes the shape this one holds, in a mode of its own.
    SharedShapeTable other;
    EXPECT_EQ(contents(other.holdShapeOf(user, kInterpolationSpline)), built(shape, kInterpolationSpline));
    EXPECT_EQ(user.holdText(u"(0,1)", kInterpolationLinear, table), 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(user.holdInMode(kInterpolationLinear), nullptr);
    EXPECT_EQ(other.holdShapeOf(user, kInterpolationSpline), nullptr);
}

TEST(SharedShapeTables, TextsOfOneLengthThatDifferAnywhereHoldTablesOfTheirOwnShapes)
{
    // Each pair has the same number of units; the second differs from the first in one unit, from
    // the first to the last, so that a comparison over part of the text holds the first's table.
    struct Case
    {
        std::u16string first;
        std::u16string second;
    };
    const std::vector<Case> cases = {
        {u"(-5,-5)(0,1)(5,5)", u"(-5,-4)(0,1)(5,5)"},
        {u"(-5,-5)(0,1)(5,5)", u"(-5,-5)(0,2)(5,5)"},
        {u"(-5,-5)(0,1)(5,5)", u"(-5,-5)(0,1)(5,4)"},
        {u"(-5,-5)(-2,4)(1,-3)(5,5)", u"(-5,-5)(-2,4)(1,-3)(5,3)"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        ASSERT_EQ(c.first.size(), c.second.size());
        for (int32_t mode = kInterpolationLinear; mode <= kInterpolationLagrange; ++mode)
        {
            SharedShapeTable a;
            SharedShapeTable b;
            const float* first = nullptr;
            const float* second = nullptr;
            a.holdText(c.first, mode, first);
            b.holdText(c.second, mode, second);
            ShapeNodes nodes{};
            const int32_t count = parseTableShape(c.second, nodes);
            EXPECT_NE(first, second) << "case " << i << ", mode " << mode;
            EXPECT_EQ(contents(second), built({nodes.begin(), nodes.begin() + count}, mode))
                << "case " << i << ", mode " << mode;
        }
    }
}

#ifdef __GLIBC__
namespace
{
// Set in the child process of the test below: a table a user still holds as the process ends, and
// its last entry as built.
const float* g_heldAtExit = nullptr;
float g_lastEntry = 0.0f;

// Reads the held table once every static object of the program is gone; a table freed under its
// holder has gone back to the system (see the test) and the read faults.
void readTheHeldTable()
{
    if (g_heldAtExit && g_heldAtExit[kShapeTableSize - 1] != g_lastEntry)
        _exit(3);
}

// Registered before any static object of the program is made, so it runs after all of them went.
__attribute__((constructor(101))) void readTheHeldTableLast()
{
    std::atexit(readTheHeldTable);
}
} // namespace

// A host may call exit() with an instance still playing: the static objects go while waveshapers
// hold their tables, and the tables must stay for the process's end. Large blocks go back to the
// system as soon as they are freed (the C library's threshold is fixed below a chunk of places), so
// a table freed with the static objects faults when read after them, in a build without a
// sanitizer too.
TEST(SharedShapeTablesExit, ATableStillHeldWhenTheProcessEndsOutlivesTheStaticObjects)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
#if defined(__SANITIZE_ADDRESS__)
            // The user is never ended, as by a host that exits while playing: no leak.
            __lsan_disable();
#endif
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            auto* user = new SharedShapeTable;
            g_heldAtExit = hold(*user, shapeNumbered(7), kInterpolationSpline);
            g_lastEntry = g_heldAtExit ? g_heldAtExit[kShapeTableSize - 1] : 0.0f;
            std::exit(g_heldAtExit ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif
