/*
 * Checks ComputeInternalBlockSize on chosen maxima, its fallback of 96 when there is no maximum,
 * and every maximum from 96 to 8192 for an exact divisor no larger than the maximum.
 */
#include "engine/master/block_size.h"

#include <gtest/gtest.h>

namespace
{
struct BlockSizeCase
{
    int32_t hostMaximum;
    int32_t expected;
};

class InternalBlockSize : public testing::TestWithParam<BlockSizeCase>
{
};

TEST_P(InternalBlockSize, IsTheChosenExactDivisorOfTheHostMaximum)
{
    const BlockSizeCase c = GetParam();
    const int32_t size = ComputeInternalBlockSize(c.hostMaximum);
    EXPECT_EQ(size, c.expected);
    // A maximum of 0 or less gives 96, which need not divide it, so the divisor check applies only
    // to positive maxima.
    if (c.hostMaximum > 0)
    {
        EXPECT_EQ(c.hostMaximum % size, 0);
    }
}

// For 441: q = 4, and the first divisor counting down from 4 is 3, so r = 147; limit = 441 /
// max(192 - 147, 30) = 9, and trying b = 5 to 8 finds 7, giving 63.
INSTANTIATE_TEST_SUITE_P(HostMaxima, InternalBlockSize,
                         testing::Values(BlockSizeCase{512, 128}, BlockSizeCase{1024, 128},
                                         BlockSizeCase{441, 63}, BlockSizeCase{4095, 91},
                                         BlockSizeCase{97, 97}, BlockSizeCase{96, 96}, BlockSizeCase{95, 95},
                                         BlockSizeCase{64, 64}, BlockSizeCase{192, 96},
                                         BlockSizeCase{1000, 100}, BlockSizeCase{128, 128},
                                         BlockSizeCase{1, 1}, BlockSizeCase{2048, 128},
                                         BlockSizeCase{4096, 128}, BlockSizeCase{480, 96}));

TEST(InternalBlockSize, HostWithoutMaximumGetsAPositiveSize)
{
    EXPECT_EQ(ComputeInternalBlockSize(0), 96);
    EXPECT_EQ(ComputeInternalBlockSize(-512), 96);
}

TEST(InternalBlockSize, AlwaysDividesTheHostMaximum)
{
    for (int32_t n = 96; n <= 8192; ++n)
    {
        const int32_t size = ComputeInternalBlockSize(n);
        ASSERT_EQ(n % size, 0) << n;
        ASSERT_LE(size, n) << n;
    }
}
} // namespace
