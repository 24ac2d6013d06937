/*
 * Checks the pixel conversion of dirty corners, including NaN and huge values, the first-fit
 * joining of dirty rectangles, areas that need 64 bits, and the clipping, dropping and merging of
 * paint rectangles.
 */
#include "hosting/dirty_rectangles.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VexaGuiHosting;

TEST(DirtyRectangles, CornersAreTruncatedAndTheFarCornerCovered)
{
    // 10.2 and 10.7 truncate to 10; 20.5 and 20.9 truncate to 20 and gain 1, giving 21.
    EXPECT_EQ(dirtyPixelRect({10.2f, 10.7f}, {20.5f, 20.9f}), (PixelRect{10, 10, 21, 21}));
    // Truncation goes toward zero: -0.5 gives 0 and -1.5 gives -1, not -2.
    EXPECT_EQ(dirtyPixelRect({-0.5f, -1.5f}, {0.0f, 0.0f}), (PixelRect{0, -1, 1, 1}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN gives 0, -1e30 gives INT32_MIN, 1e30 gives INT32_MAX - 1 then + 1; the NaN bottom gives
    // 0 + 1 = 1.
    const PixelRect wild = dirtyPixelRect({nan, -1e30f}, {1e30f, nan});
    EXPECT_EQ(wild.left, 0);
    EXPECT_EQ(wild.top, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(wild.right, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(wild.bottom, 1);
    // Open rectangles are as large as an int32_t says, never an overflow.
    EXPECT_EQ(wild.width(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(wild.height(), std::numeric_limits<int32_t>::max());
    const PixelRect open{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    // The area is a 64-bit product of the clamped width and height.
    EXPECT_EQ(open.area(),
              int64_t{std::numeric_limits<int32_t>::max()} * std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(open.empty());
    // Inverted rectangles keep a negative width instead of one clamped to 0.
    EXPECT_EQ((PixelRect{5, 5, 2, 9}).width(), -3);
}

TEST(DirtyRectangles, ANewRectangleJoinsTheFirstEntryItFitsWithout)
{
    struct Case
    {
        std::vector<PixelRect> adds;
        std::vector<PixelRect> expected;
    };
    // Inside: the union is the outer 100, which is within 100 + 9; far apart: the union is 900 >
    // 200.
    const Case cases[] = {
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},                    // 200 <= 100 + 100
        {{{0, 0, 10, 10}, {20, 20, 30, 30}}, {{0, 0, 10, 10}, {20, 20, 30, 30}}}, // far apart
        {{{0, 0, 10, 10}, {2, 2, 5, 5}}, {{0, 0, 10, 10}}},                       // inside
        // the first entry that qualifies takes it, even when a later one would too
        {{{0, 0, 10, 10}, {50, 0, 60, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}, {50, 0, 60, 10}}},
    };
    for (const Case& c : cases)
    {
        std::vector<PixelRect> list;
        for (const PixelRect& r : c.adds)
            addDirtyRect(list, r);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(DirtyRectangles, HugeRectanglesCompareWithoutOverflow)
{
    std::vector<PixelRect> list;
    // 60000² is 3.6e9, over the int32 range; the union's 70001² ≈ 4.9e9 exceeds 3.6e9 + 1, so the
    // two stay apart.
    addDirtyRect(list, {0, 0, 60000, 60000});
    addDirtyRect(list, {70000, 70000, 70001, 70001});
    EXPECT_EQ(list.size(), 2u); // 32-bit areas would have wrapped and merged these
}

TEST(DirtyRectangles, PaintRectanglesAreClippedDroppedAndMerged)
{
    const PixelRect client{0, 0, 100, 50};
    // Clipping gives (0, 0, 20, 20) and (90, 40, 100, 50) and leaves the third zero wide at x =
    // 100, so it is dropped; the two left would unite into 5000 > 400 + 100.
    EXPECT_EQ(paintRectangles({{-10, -10, 20, 20}, {90, 40, 200, 200}, {100, 0, 120, 10}}, client),
              (std::vector<PixelRect>{{0, 0, 20, 20}, {90, 40, 100, 50}}));
    // Entry 0 absorbs 1, then compares its new size with the entry that moved into 1's place.
    EXPECT_EQ(paintRectangles({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {60, 30, 70, 40}}, client),
              (std::vector<PixelRect>{{0, 0, 30, 10}, {60, 30, 70, 40}}));
    // An empty region yields an empty list.
    EXPECT_TRUE(paintRectangles({}, client).empty());
}
