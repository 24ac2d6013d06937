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

// The kept road's table, and whether it is a kept one. The caller's own table starts dirty: every
// entry must be written when the table is built there.
std::pair<std::vector<float>, bool> kept(const std::vector<ShapeNode>& nodes, int32_t mode)
{
    std::vector<float> own(kShapeTableSize, 42.0f);
    const float* table = keptShapeTable(nodes.data(), static_cast<int32_t>(nodes.size()), mode, own.data());
    return {{table, table + kShapeTableSize}, table != own.data()};
}
} // namespace

// One test, because the places are the process's: the order of what it asks matters.
TEST(KeptShapeTables, AShapeIsBuiltOnceAndCopiedAfterUntilThePlacesAreTaken)
{
    // A shape and mode met first is built into a place; met again, in the same mode, the same place
    // is read; every table equals the one buildTable makes.
    for (int32_t mode = kInterpolationLinear; mode <= kInterpolationLagrange; ++mode)
    {
        const auto nodes = shapeNumbered(1);
        const int32_t count = static_cast<int32_t>(nodes.size());
        float own[kShapeTableSize];
        const float* first = keptShapeTable(nodes.data(), count, mode, own);
        EXPECT_NE(first, own) << "mode " << mode;
        EXPECT_EQ(std::vector<float>(first, first + kShapeTableSize), built(nodes, mode)) << "mode " << mode;
        EXPECT_EQ(keptShapeTable(nodes.data(), count, mode, own), first) << "mode " << mode;
    }
    // Another shape in a kept mode is a shape of its own.
    const auto other = shapeNumbered(2);
    EXPECT_NE(kept(other, kInterpolationLinear).first, kept(shapeNumbered(1), kInterpolationLinear).first);
    EXPECT_EQ(kept(other, kInterpolationLinear).first, built(other, kInterpolationLinear));

    // Beyond the places, shapes are built into the caller's own table every time, and still right;
    // the kept ones stay.
    for (int n = 3; n < kKeptShapeTables + 10; ++n)
    {
        const auto nodes = shapeNumbered(n);
        const auto [table, found] = kept(nodes, kInterpolationSpline);
        ASSERT_EQ(table, built(nodes, kInterpolationSpline)) << n;
        const bool placesLeft = n - 3 < kKeptShapeTables - 4;
        EXPECT_EQ(found, placesLeft) << n;
    }
    EXPECT_TRUE(kept(shapeNumbered(1), kInterpolationLagrange).second);
    // Fewer than two nodes keep nothing: buildTable leaves the caller's table as it was.
    float own[kShapeTableSize] = {7.0f};
    EXPECT_EQ(keptShapeTable(shapeNumbered(1).data(), 1, kInterpolationLinear, own), own);
    EXPECT_EQ(own[0], 7.0f);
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
