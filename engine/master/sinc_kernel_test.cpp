#include "engine/master/sinc_kernel.h"

#include "engine/core/lookup_table.h"
#include "engine/core/testing/module_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace
{
struct ShapeCase
{
    int32_t filter;
    int32_t factor;
    int32_t tapCount;
    int32_t lead;
    int32_t delay;
};

class SincKernelShapes : public testing::TestWithParam<ShapeCase>
{
};

TEST_P(SincKernelShapes, TapCountLeadAndDelay)
{
    const ShapeCase c = GetParam();
    const SincKernelShape shape = SincKernelShapeFor(c.filter, c.factor);
    EXPECT_EQ(shape.tapCount, c.tapCount);
    EXPECT_EQ(shape.lead, c.lead);
    EXPECT_EQ(shape.delay, c.delay);
    // The delay is the smallest multiple of the factor above half the taps.
    EXPECT_EQ(shape.delay % c.factor, 0);
    EXPECT_GT(shape.delay, shape.tapCount / 2);
    EXPECT_LE(shape.delay - c.factor, shape.tapCount / 2);
    EXPECT_EQ(shape.tapCount % 4, 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, SincKernelShapes,
                         testing::Values(ShapeCase{11, 2, 32, 2, 18}, ShapeCase{12, 4, 128, 4, 68},
                                         ShapeCase{20, 4, 40, 4, 24}, ShapeCase{20, 2, 20, 2, 12},
                                         ShapeCase{21, 3, 20, 2, 12}, ShapeCase{11, 32, 512, 32, 288},
                                         ShapeCase{19, 32, 131072, 32, 65568},
                                         // A stored setting out of all proportion is held at the largest.
                                         ShapeCase{2000000000, 8, kMaxSincTaps, 8, kMaxSincTaps / 2 + 8}));

TEST(SincKernelFill, IsAHannWindowedSincCentredOnTheMiddleTap)
{
    const int32_t filter = 12;
    const int32_t factor = 4;
    const int32_t taps = SincKernelShapeFor(filter, factor).tapCount;
    std::vector<float> kernel(taps);
    FillSincKernel(kernel.data(), taps, filter, factor);

    const double cutoff = (1.0 - 0.05) * 0.5 / factor;
    EXPECT_FLOAT_EQ(kernel[taps / 2], static_cast<float>(2.0 * cutoff));
    EXPECT_NEAR(kernel[0], 0.0f, 1e-9); // the window closes at the far edge
    for (int32_t k = 1; k < taps / 2; ++k)
        EXPECT_FLOAT_EQ(kernel[taps / 2 - k], kernel[taps / 2 + k]) << k;
    // Unit gain at DC, and little left past the transition band above the cutoff.
    EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 0.01);
    for (double frequency : {0.6 / factor, 0.5})
    {
        double re = 0.0;
        double im = 0.0;
        for (int32_t i = 0; i < taps; ++i)
        {
            re += kernel[i] * std::cos(2.0 * std::numbers::pi * frequency * i);
            im += kernel[i] * std::sin(2.0 * std::numbers::pi * frequency * i);
        }
        EXPECT_LT(std::hypot(re, im), 0.01) << frequency;
    }
}

TEST(SincKernelSharing, OneFilledTablePerTapCountFactorAndCutoff)
{
    ModuleInstance a, b;
    const float* first = AttachSincKernel(a.module, 11, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AttachSincKernel(b.module, 11, 2), first);

    std::vector<float> expected(32);
    FillSincKernel(expected.data(), 32, 11, 2);
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(first[i], expected[i]) << i;

    LookupTable* table = nullptr;
    a.master.AttachSharedTable(u"Oversampler-SINC 32 taps x2", table, 6, 32, false, false, true);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsFilled());

    // Another factor, or the same tap count with another cutoff (setting 32 at x4 asks for the 64
    // taps of setting 11), is another kernel.
    EXPECT_NE(AttachSincKernel(b.module, 11, 4), first);
    const float* narrow = AttachSincKernel(a.module, 11, 4);
    const float* wide = AttachSincKernel(a.module, 32, 4);
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(wide, narrow);
    EXPECT_GT(wide[32], narrow[32]);
}
} // namespace
