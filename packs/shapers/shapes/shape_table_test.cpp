/*
 * Tests buildTable, which fills a kShapeTableSize-entry float table from a node list in a chosen
 * interpolation mode, and lookupShapeTableBlock against the single-sample lookupShapeTable. The
 * helpers parse a shape string, convert its nodes to table indices and build into a table
 * pre-filled with 99, so entries left unwritten stay visible. The tests check straight lines, the
 * node entries themselves, Lagrange parabolas, spline blends, crowded and out-of-table positions,
 * value limits with running sums, and bit-for-bit agreement with an entry-by-entry reference built
 * on segmentValue.
 */
#include "packs/shapers/shapes/shape_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A parsed and index-converted shape, as the waveshaper holds it.
std::vector<ShapeNode> indexedShape(const std::u16string& text)
{
    ShapeNodes nodes{};
    const int32_t count = parseShapeNodes(text, 0, 1, -1, 1, nodes);
    // As the tests below expect, after both steps shape x -5..5 maps to index 0..4095 and y -5..5
    // maps to -1..1; only the first `count` nodes of the fixed array are valid.
    convertToTableIndices(nodes, count);
    return {nodes.begin(), nodes.begin() + count};
}

std::vector<float> build(const std::vector<ShapeNode>& nodes, int32_t mode,
                         const TableBuildOptions& options = {})
{
    // The 99 marks entries that buildTable does not write, such as a position past the last node.
    std::vector<float> table(kShapeTableSize, 99.0f);
    buildTable(nodes.data(), static_cast<int32_t>(nodes.size()), mode, table.data(), options);
    return table;
}

const int32_t kModes[] = {kInterpolationLinear, kInterpolationSpline, kInterpolationLagrange};
} // namespace

TEST(BuildTable, TwoNodesGiveAStraightLineInEveryMode)
{
    for (const int32_t mode : kModes)
    {
        // (-5,2)(5,-3) becomes (0, 0.4) and (4095, -0.6), so entry k lies at 0.4 - k/4095: 0.4 at
        // k = 0 and -0.6 at k = 4095.
        const auto table = build(indexedShape(u"(-5,2)(5,-3)"), mode);
        for (int32_t k = 0; k < kShapeTableSize; ++k)
            ASSERT_NEAR(table[k], 0.4f - k / 4095.0f, 1e-6f) << "mode " << mode << " entry " << k;
    }
}

TEST(BuildTable, NodesOnALineGiveThatLineInEveryMode)
{
    // Every node lies on y = -1 + 0.0005x (1000 gives -0.5 and 4095 gives 1.0475), so every mode
    // must reproduce that line despite the uneven spacing.
    const std::vector<ShapeNode> nodes = {
        {0, -1}, {1000, -0.5f}, {2500, 0.25f}, {3000, 0.5f}, {4095, 1.0475f}};
    for (const int32_t mode : kModes)
    {
        const auto table = build(nodes, mode);
        for (int32_t k = 0; k < kShapeTableSize; ++k)
            ASSERT_NEAR(table[k], -1.0f + k * 0.0005f, 2e-6f) << "mode " << mode << " entry " << k;
    }
}

TEST(BuildTable, EveryNodesEntryHoldsItsValue)
{
    // Six unevenly spaced nodes: each mode must pass exactly through each node at the node's
    // truncated index.
    const auto nodes = indexedShape(u"(-5,-5)(-3.5,4)(-1,-2)(0.5,1)(2,-4.5)(5,3)");
    for (const int32_t mode : kModes)
    {
        const auto table = build(nodes, mode);
        for (const auto& node : nodes)
            EXPECT_FLOAT_EQ(table[static_cast<int32_t>(node.x)], node.y) << "mode " << mode;
    }
}

TEST(BuildTable, LagrangeFollowsTheParabolaThroughThreeNodes)
{
    // Indices 0, 2047 and 4095 with values -1, 1, -1.
    const auto table = build(indexedShape(u"(-5,-5)(0,5)(5,-5)"), kInterpolationLagrange);
    for (int32_t k = 0; k < kShapeTableSize; k += 7)
    {
        // The sum of the three Lagrange basis polynomials for indices 0, 2047 and 4095, each
        // weighted by its node's value.
        const double expected = -1.0 * (k - 2047.0) * (k - 4095.0) / ((0 - 2047.0) * (0 - 4095.0)) +
                                1.0 * k * (k - 4095.0) / (2047.0 * (2047.0 - 4095.0)) +
                                -1.0 * k * (k - 2047.0) / (4095.0 * (4095.0 - 2047.0));
        ASSERT_NEAR(table[k], expected, 2e-6) << "entry " << k;
    }
}

TEST(BuildTable, LagrangeOfFourNodesOnAParabolaIsThatParabola)
{
    // A parabola with its minimum of -1 at 2047.5 and value 1 at 0 and 4095; a cubic through four
    // points on a quadratic is that quadratic.
    const auto parabola = [](double x)
    { return 2.0 * ((x - 2047.5) / 2047.5) * ((x - 2047.5) / 2047.5) - 1.0; };
    std::vector<ShapeNode> nodes;
    for (float x : {0.0f, 1000.0f, 3000.0f, 4095.0f})
        nodes.push_back({x, static_cast<float>(parabola(x))});
    const auto table = build(nodes, kInterpolationLagrange);
    for (int32_t k = 0; k < kShapeTableSize; k += 5)
        ASSERT_NEAR(table[k], parabola(k), 1e-5) << "entry " << k;
}

TEST(BuildTable, SplineBlendsChordsWithNeighbourSlopes)
{
    // Three nodes (0, -1), (2047, 1), (4095, -1). First segment: (1 - t) L + t B, where B is level
    // (slope from the first to the last node is 0), so -1 + 4t - 2t^2. Last segment: A is level at 1,
    // so 1 - 2t^2.
    const auto three = build(indexedShape(u"(-5,-5)(0,5)(5,-5)"), kInterpolationSpline);
    for (const int32_t k : {0, 300, 1023, 1800, 2047})
    {
        // The first segment is 2047 entries long, so t runs from 0 to 1 across it.
        const double t = k / 2047.0;
        EXPECT_NEAR(three[k], -1 + 4 * t - 2 * t * t, 2e-6) << "entry " << k;
    }
    for (const int32_t k : {2047, 2500, 3071, 4000, 4095})
    {
        // The last segment runs from 2047 to 4095, which is 2048 entries.
        const double t = (k - 2047) / 2048.0;
        EXPECT_NEAR(three[k], 1 - 2 * t * t, 2e-6) << "entry " << k;
    }

    // Middle segment of (0, 0) (1000, 0) (2000, 1) (4095, 1) at 1500 (t = 0.5): L = 0.5,
    // A = 1 * 500 / 2000 = 0.25, B = 1 - 500 / 3095.
    const auto four = build({{0, 0}, {1000, 0}, {2000, 1}, {4095, 1}}, kInterpolationSpline);
    const double b = 1.0 - 500.0 / 3095.0;
    // At t = 0.5 the expectation has the shape (1 - t)((1 - t)A + tL) + t((1 - t)L + tB).
    EXPECT_NEAR(four[1500], 0.5 * (0.5 * 0.25 + 0.5 * 0.5) + 0.5 * (0.5 * 0.5 + 0.5 * b), 2e-6);
}

TEST(BuildTable, IndicesPastTheEndAndFallingIndicesGiveFiniteInRangeTables)
{
    // One shape unit covers 409.5 indices, so nodes 0.001 or 0.0005 apart land less than one entry
    // apart and may share an index or fall back.
    const std::u16string shapes[] = {
        u"(-5,0)(4.998,0)(4.999,0)(5,0)",
        u"(-5,1)(4.998,-2)(4.999,3)(5,-4)",
        u"(-5,0)(0,0)(0.0005,0)(0.001,0)(0.0015,0)(5,0)",
        u"(-5,-5)(0,3)(0.0005,-4)(0.001,5)(0.0015,-1)(5,2)",
        u"(-5,0)(4.9995,5)(4.9997,-5)(4.9999,5)(5,-5)",
    };
    for (const auto& shape : shapes)
    {
        ShapeNodes nodes{};
        const int32_t count = parseShapeNodes(shape, 0, 1, -1, 1, nodes);
        ASSERT_GT(count, 0);
        convertToTableIndices(nodes, count);
        for (const int32_t mode : kModes)
        {
            // Guard entries after the table catch a write past its end.
            std::vector<float> table(kShapeTableSize + 16, 99.0f);
            buildTable(nodes.data(), count, mode, table.data());
            for (int32_t k = 0; k < kShapeTableSize; ++k)
            {
                ASSERT_TRUE(std::isfinite(table[k])) << "mode " << mode << " entry " << k;
                // The sentinel must be gone from every entry: crowded nodes must not leave a gap.
                ASSERT_NE(table[k], 99.0f) << "entry " << k << " not written";
            }
            for (int32_t k = kShapeTableSize; k < kShapeTableSize + 16; ++k)
                ASSERT_EQ(table[k], 99.0f) << "written past the end";
            // A node's entry holds the value of a node with that index (the later one of a pair).
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t k = static_cast<int32_t>(nodes[i].x);
                bool found = false;
                for (int32_t j = 0; j < count; ++j)
                    found = found || (nodes[j].x == nodes[i].x && table[k] == nodes[j].y);
                EXPECT_TRUE(found) << "mode " << mode << " entry " << k;
            }
        }
    }
}

TEST(BuildTable, OptionsLimitValuesAndKeepRunningSums)
{
    // The parabola through (0, -1), (409, 1) and (4095, 1) starts below -0.5 and rises above 1.
    const auto nodes = indexedShape(u"(-5,-5)(-4,5)(5,5)");
    const auto free = build(nodes, kInterpolationLagrange);
    EXPECT_GT(*std::max_element(free.begin(), free.end()), 1.0f);

    // Pre-filled with 99 so that a running sum left unwritten shows.
    std::vector<float> sums(kShapeTableSize, 99.0f);
    TableBuildOptions options;
    options.lowest = -0.5f;
    options.highest = 1.0f;
    options.runningSums = sums.data();
    const auto limited = build(nodes, kInterpolationLagrange, options);
    float sum = 0.0f;
    for (int32_t k = 0; k < kShapeTableSize; ++k)
    {
        // The limits apply entry by entry to the unlimited curve and change nothing else.
        ASSERT_EQ(limited[k], std::clamp(free[k], -0.5f, 1.0f)) << "entry " << k;
        sum += limited[k];
        // The float sum is added in entry order and compared exactly, so buildTable must add the
        // same values in the same order.
        ASSERT_EQ(sums[k], sum) << "entry " << k;
    }
}

TEST(BuildTable, FractionalNodePositionsStartEachSegmentAtItsNode)
{
    // Envelope-style positions: the second segment starts at 10.5 and overwrites entry 10 with its value
    // there, the node's own.
    const std::vector<ShapeNode> nodes = {{0, 0}, {10.5f, 1}, {4095, 0}};
    const auto table = build(nodes, kInterpolationLinear);
    // Entry 9 lies on the first segment from 0 to 10.5, at 9/10.5 of the way up.
    EXPECT_NEAR(table[9], 9 / 10.5f, 1e-6f);
    EXPECT_EQ(table[10], 1.0f);
    // The second segment's positions are 10.5, 11.5 and so on; entry 11 comes from 11.5, where t =
    // 1/4084.5.
    EXPECT_NEAR(table[11], 1.0f - 1.0f / 4084.5f, 1e-6f);
    // Entry 4094 comes from position 4094.5, where t = 4084/4084.5, leaving 0.5/4084.5.
    EXPECT_NEAR(table[4094], 0.5f / 4084.5f, 1e-6f);
    EXPECT_EQ(table[4095], 99.0f); // 4095.5 lies past the last node
}

TEST(BuildTable, NoneGivesImpulsesAtTheNodesWithRunningSumsOverTheWholeTable)
{
    const auto nodes = indexedShape(u"(-5,1)(-2,-3)(1,5)(5,2)");
    std::vector<float> sums(kShapeTableSize, 99.0f);
    TableBuildOptions options;
    options.runningSums = sums.data();
    const auto table = build(nodes, kInterpolationNone, options);
    // Shape x -2 maps to 3 × 409.5 = 1228.5, which truncates to 1228; y values 1, -3, 5 and 2
    // divide by 5 to give 0.2, -0.6, 1 and 0.4.
    const std::vector<int32_t> at = {0, 1228, 2457, 4095};
    const std::vector<float> values = {0.2f, -0.6f, 1.0f, 0.4f};
    float sum = 0.0f;
    for (int32_t k = 0; k < kShapeTableSize; ++k)
    {
        const auto node = std::find(at.begin(), at.end(), k);
        ASSERT_NEAR(table[k], node == at.end() ? 0.0f : values[node - at.begin()], 1e-6f) << "entry " << k;
        sum += table[k];
        ASSERT_EQ(sums[k], sum) << "entry " << k;
    }

    // Values are limited too; nodes outside the table write nothing.
    options.lowest = -0.5f;
    options.highest = 0.5f;
    // Nodes -3 and 4096 lie outside the table; 7.9 and 7.2 both truncate to entry 7, and the later
    // value -1 is clamped to -0.5.
    const std::vector<ShapeNode> outside = {{-3, 1}, {7.9f, 1}, {7.2f, -1}, {4096, 1}};
    const auto limited = build(outside, kInterpolationNone, options);
    EXPECT_EQ(limited[7], -0.5f);
    EXPECT_EQ(std::count(limited.begin(), limited.end(), 0.0f), kShapeTableSize - 1);
    // The same `sums` array is written again, and it ends at the one nonzero entry's value.
    EXPECT_EQ(sums[kShapeTableSize - 1], -0.5f);
}

TEST(BuildTable, NodesAFractionOfAnEntryApartStayFinite)
{
    // Envelope positions of nodes as close as shape strings allow: every curve stays finite.
    const std::vector<ShapeNode> nodes = {{0, 0},       {0.0002f, 1},    {0.0004f, 0},
                                          {2047.5f, 1}, {2047.5002f, 0}, {4095, 1}};
    for (const int32_t mode : kModes)
    {
        const auto table = build(nodes, mode);
        for (int32_t k = 0; k < kShapeTableSize; ++k)
            ASSERT_TRUE(std::isfinite(table[k])) << "mode " << mode << " entry " << k;
    }
}

namespace
{
// The table as the contract of buildTable words it, one entry at a time: each segment's positions
// from its first node on, the entry at the truncated position, skipped outside the table.
std::vector<float> entryByEntry(const std::vector<ShapeNode>& nodes, int32_t mode,
                                const TableBuildOptions& options, std::vector<float>& sums)
{
    std::vector<float> table(kShapeTableSize, 99.0f);
    sums.assign(kShapeTableSize, 99.0f);
    const auto count = static_cast<int32_t>(nodes.size());
    float sum = 0.0f;
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const ShapeNode& a = nodes[i];
        const ShapeNode& b = nodes[i + 1];
        const bool last = i + 2 == count;
        // A segment covers at most kShapeTableSize + 1 positions: one starting at -4000 stops at
        // position 96 and writes nothing beyond that entry.
        for (int32_t step = 0; step <= kShapeTableSize; ++step)
        {
            const float o = a.x + static_cast<float>(step);
            // Inner segments stop before their end node, where the next segment starts; only the
            // last segment includes its end node.
            if (last ? !(o <= b.x) : !(o < b.x))
                break;
            // The negated comparison also skips NaN positions.
            if (!(o >= 0.0f) || o >= static_cast<float>(kShapeTableSize))
                continue;
            // A zero-length segment uses t = 0 instead of dividing by zero.
            const float t = (o - a.x) * (b.x == a.x ? 0.0f : 1.0f / (b.x - a.x));
            const float value = std::min(
                std::max(segmentValue(nodes.data(), count, i, mode, o, t), options.lowest), options.highest);
            // A fractional position truncates to its entry, and a later segment overwrites an
            // earlier one at a shared entry.
            table[static_cast<size_t>(o)] = value;
            sum += value;
            // The sum includes overwritten values, so a running sum follows the write order rather
            // than only the final entries.
            sums[static_cast<size_t>(o)] = sum;
        }
    }
    return table;
}
} // namespace

TEST(BuildTable, GivesTheEntryByEntryCurveBitForBitForEveryKindOfShape)
{
    const std::vector<std::vector<ShapeNode>> shapes = {
        indexedShape(u"(-5,-5)(5,5)"),
        indexedShape(u"(-5,-5)(0,5)(5,-5)"),
        indexedShape(u"(-5,5)(-2,4.5)(1,2)(5,-5)"),
        indexedShape(u"(-5,5)(-0.25,5)(0.25,-5)(5,-5)"),
        indexedShape(u"(-5,1)(-3.3,-2)(-1.1,3)(0.7,-4)(2.9,0.5)(4.1,-1)(5,2)"),
        indexedShape(u"(-5,-5)(0,3)(0.0005,-4)(0.001,5)(0.0015,-1)(5,2)"),
        // Nodes sharing an index, falling back by one, and outside the table at both ends.
        {{0, 0.25f}, {100, 1}, {100, -1}, {99, 0.5f}, {3000, -0.75f}, {4095, 1}},
        {{-7, 1}, {5, -1}, {4000, 0.5f}, {4100, -0.25f}},
        {{-5000, 1}, {-4000, -1}, {8000, 1}},
        // Whole positions beside fractional ones (the envelope's).
        {{0, 0}, {10.5f, 1}, {700, -1}, {2047.25f, 0.5f}, {4095, 0}},
        {{0.75f, 1}, {3, -1}, {4094.5f, 0.25f}},
        // Whole positions as far as a float holds every step exactly, and beyond.
        {{-8388608.0f, 1}, {3, -1}, {1e30f, 0.5f}},
        {{-16777216.0f, 1}, {-8388607.0f, 0.5f}, {4095, -1}},
    };
    TableBuildOptions limits;
    limits.lowest = -0.5f;
    limits.highest = 0.75f;
    for (size_t shape = 0; shape < shapes.size(); ++shape)
        for (const int32_t mode : {int32_t{kInterpolationLinear}, int32_t{kInterpolationSpline},
                                   int32_t{kInterpolationLagrange}, int32_t{7}})
            for (const TableBuildOptions& options : {TableBuildOptions{}, limits})
            {
                std::vector<float> expectedSums;
                const std::vector<float> expected = entryByEntry(shapes[shape], mode, options, expectedSums);
                std::vector<float> sums(kShapeTableSize, 99.0f);
                TableBuildOptions summed = options;
                summed.runningSums = sums.data();
                const std::vector<float> table = build(shapes[shape], mode, summed);
                for (int32_t k = 0; k < kShapeTableSize; ++k)
                {
                    // Comparing the bits tells -0 from 0 and requires the very same float
                    // operations, not just close values.
                    ASSERT_EQ(std::bit_cast<uint32_t>(table[k]), std::bit_cast<uint32_t>(expected[k]))
                        << "shape " << shape << " mode " << mode << " entry " << k;
                    ASSERT_EQ(std::bit_cast<uint32_t>(sums[k]), std::bit_cast<uint32_t>(expectedSums[k]))
                        << "shape " << shape << " mode " << mode << " running sum " << k;
                }
            }
}

TEST(LookupShapeTableBlock, GivesTheSampleBySampleLookupBitForBit)
{
    // A table that is not a line, so that every interpolation weight shows.
    std::vector<float> table(kShapeTableSize);
    for (int32_t k = 0; k < kShapeTableSize; ++k)
        table[static_cast<size_t>(k)] =
            std::sin(0.01f * static_cast<float>(k)) + 0.001f * static_cast<float>(k % 7);
    // The largest float below 1, shifted down by the 0.5 that the lookup adds back.
    const float below1 = std::nextafter(1.0f, 0.0f) - 0.5f;
    std::vector<float> in = {-0.5f,
                             -0.5000001f,
                             -0.0f - 0.5f,
                             0.5f,
                             below1,
                             0.5000001f,
                             7.0f,
                             -7.0f,
                             std::nanf(""),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity(),
                             4094.5f / 4095.0f - 0.5f,
                             1.0f / 4095.0f - 0.5f};
    for (int32_t n = 0; n < 200; ++n)
        in.push_back(static_cast<float>((n * 7919) % 1000) / 999.0f - 0.5f);
    in.push_back(0.1f); // a count that is not a multiple of four

    std::vector<float> block(in.size());
    // According to the expectation below, each output is lookupShapeTable at the input plus the
    // first 0.5, scaled by the second 0.5.
    lookupShapeTableBlock(table.data(), in.data(), 0.5f, 0.5f, block.data(), static_cast<int32_t>(in.size()));
    for (size_t n = 0; n < in.size(); ++n)
    {
        const float expected = lookupShapeTable(table.data(), in[n] + 0.5f) * 0.5f;
        EXPECT_EQ(expected, block[n]) << "input " << in[n] << " at " << n;
    }
}
