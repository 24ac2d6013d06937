/*
 * Pins the numeric helpers to their edge cases: the float denormal boundary, truncation and 64-bit
 * range in the sample conversion, and a byte swap limited by its count.
 */
#include "engine/util/numeric_helpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(IsDenormalFloat, TrueOnlyForNonZeroValuesWithZeroExponent)
{
    using L = std::numeric_limits<float>;
    EXPECT_FALSE(isDenormalFloat(L::min()));
    EXPECT_TRUE(isDenormalFloat(L::min() / 2.0f));
    EXPECT_TRUE(isDenormalFloat(-L::min() / 2.0f));
    EXPECT_TRUE(isDenormalFloat(L::denorm_min()));
    EXPECT_FALSE(isDenormalFloat(0.0f));
    EXPECT_FALSE(isDenormalFloat(-0.0f));
    EXPECT_FALSE(isDenormalFloat(1.0f));
    EXPECT_FALSE(isDenormalFloat(L::infinity()));
}

TEST(MillisecondsToSamples, SplitsSecondsSoLongTimesStayExact)
{
    EXPECT_EQ(millisecondsToSamples(1500, 44100), 66150);
    EXPECT_EQ(millisecondsToSamples(1, 44100), 44);         // 44.1 truncated
    EXPECT_EQ(millisecondsToSamples(-1500, 44100), -66150); // truncated towards zero
    // 2000000000 ms at 192000 Hz gives 384000000000, far past 32 bits; the product is formed in
    // 64-bit integers so nothing wraps.
    EXPECT_EQ(millisecondsToSamples(2000000000, 192000), 384000000000LL);
    EXPECT_EQ(millisecondsToSamples(2147483647, 2147483647),
              2147483647LL * 2147483 + 2147483647LL * 647 / 1000);
}

TEST(ByteSwap32Array, ReversesEachWordInPlace)
{
    int32_t words[] = {0x12345678, static_cast<int32_t>(0xFF000080), 0};
    // Only the first two words are swapped; words[2] shows the count bounds the loop.
    byteSwap32Array(words, 2);
    EXPECT_EQ(words[0], 0x78563412);
    EXPECT_EQ(words[1], static_cast<int32_t>(0x800000FF));
    EXPECT_EQ(words[2], 0);
}
} // namespace
