#include "packs/shapers/shapes/kept_shape_tables.h"

#include "packs/shapers/shapes/shape_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

// The kept road's table, and whether it came from a kept one. The table starts dirty: every entry
// must be written.
std::pair<std::vector<float>, bool> kept(const std::vector<ShapeNode>& nodes, int32_t mode)
{
    std::vector<float> table(kShapeTableSize, 42.0f);
    const bool found =
        buildKeptShapeTable(nodes.data(), static_cast<int32_t>(nodes.size()), mode, table.data());
    return {table, found};
}
} // namespace

// One test, because the places are the process's: the order of what it asks matters.
TEST(KeptShapeTables, AShapeIsBuiltOnceAndCopiedAfterUntilThePlacesAreTaken)
{
    // A shape and mode met first is built; met again, in the same mode, it is copied; every table
    // equals the one buildTable makes.
    for (int32_t mode = kInterpolationLinear; mode <= kInterpolationLagrange; ++mode)
    {
        const auto nodes = shapeNumbered(1);
        const auto [first, firstFound] = kept(nodes, mode);
        EXPECT_FALSE(firstFound) << "mode " << mode;
        EXPECT_EQ(first, built(nodes, mode)) << "mode " << mode;
        const auto [again, againFound] = kept(nodes, mode);
        EXPECT_TRUE(againFound) << "mode " << mode;
        EXPECT_EQ(again, built(nodes, mode)) << "mode " << mode;
    }
    // Another shape in a kept mode is a shape of its own.
    const auto other = shapeNumbered(2);
    EXPECT_FALSE(kept(other, kInterpolationLinear).second);
    EXPECT_EQ(kept(other, kInterpolationLinear).first, built(other, kInterpolationLinear));

    // Beyond the places, shapes are built every time, and still right; the kept ones stay.
    for (int n = 3; n < kKeptShapeTables + 10; ++n)
    {
        const auto nodes = shapeNumbered(n);
        const auto [table, found] = kept(nodes, kInterpolationSpline);
        ASSERT_EQ(table, built(nodes, kInterpolationSpline)) << n;
        const bool placesLeft = n - 3 < kKeptShapeTables - 4;
        EXPECT_EQ(kept(nodes, kInterpolationSpline).second, placesLeft) << n;
    }
    EXPECT_TRUE(kept(shapeNumbered(1), kInterpolationLagrange).second);
    EXPECT_EQ(kept(shapeNumbered(1), kInterpolationLagrange).first,
              built(shapeNumbered(1), kInterpolationLagrange));
}

TEST(KeptShapeTables, ThreadsAskingForTheSameShapeAllGetItsTable)
{
    // Run under the thread sanitizer: claiming a place and publishing it race with readers.
    const auto nodes = shapeNumbered(1);
    const auto expected = built(nodes, kInterpolationLinear);
    std::vector<int> right(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < right.size(); ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 20; ++i)
                    right[t] += kept(nodes, kInterpolationLinear).first == expected;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : right)
        EXPECT_EQ(count, 20);
}
