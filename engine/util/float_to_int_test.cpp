/*
 * Checks that both conversions round as their names say inside the int32 range, clamp beyond it
 * (infinities included) and give 0, or the caller's value, for NaN.
 */
#include "engine/util/float_to_int.h"

#include <gtest/gtest.h>

#include <limits>

TEST(FloatToInt, ConversionsClampToInt32AndNaNGivesTheCallersValue)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        int32_t trunc;
        int32_t floor;
    };
    // 2147483647.0 lies below 2^31 and converts plainly, while -2147483648.5 lies below -2^31 and
    // is clamped. Trunc and floor differ only for the negative fraction -2.7.
    const Case cases[] = {
        {2.7, 2, 2},        {-2.7, -2, -3},         {2147483647.0, kMax, kMax},  {2147483648.0, kMax, kMax},
        {1e12, kMax, kMax}, {infinity, kMax, kMax}, {-2147483648.5, kMin, kMin}, {-infinity, kMin, kMin},
        {nan, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(truncToInt32(c.value), c.trunc) << c.value;
        EXPECT_EQ(floorToInt32(c.value), c.floor) << c.value;
    }
    EXPECT_EQ(truncToInt32(nan, kMin), kMin);
    EXPECT_EQ(floorToInt32(nan, -1), -1);
    EXPECT_EQ(truncToInt32(2147483520.0f), 2147483520); // the largest float below 2^31
}
