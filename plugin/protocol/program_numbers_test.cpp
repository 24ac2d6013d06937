/*
 * Checks the mapping between program indexes and normalised parameter values. Every program of
 * lists of 1 to 128 survives a round trip, even after its value is rounded to four decimals. The
 * edge cases cover NaN, values above one, negative values and overflowing values.
 */
#include "plugin/protocol/program_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace program_numbers;

TEST(ProgramNumbers, EveryProgramOfAListComesBackFromItsNormalisedValue)
{
    for (const int32_t count : {1, 2, 5, 12, 128})
    {
        const int32_t steps = stepCount(count);
        EXPECT_EQ(steps, count - 1);
        for (int32_t program = 0; program < count; ++program)
        {
            const double x = toNormalized(program, steps);
            EXPECT_GE(x, 0.0);
            EXPECT_LE(x, 1.0);
            // With one program there are 0 steps: toNormalized gives 0.0, and fromNormalized takes
            // its no-steps branch back to 0.
            EXPECT_EQ(fromNormalized(x, steps), program) << count << " programs, program " << program;
            // A host that keeps four decimals still lands on the same program.
            EXPECT_EQ(fromNormalized(std::round(x * 1e4) / 1e4, steps), program) << count << ", " << program;
        }
    }
}

TEST(ProgramNumbers, EdgesOfTheMapping)
{
    EXPECT_EQ(stepCount(0), 0);
    EXPECT_EQ(toNormalized(0, 0), 0.0);
    EXPECT_EQ(fromNormalized(0.0, 0), 0);
    // 0.5 * 4 = 2.0, and floor(2.0 + 0.5) = 2.
    EXPECT_EQ(fromNormalized(0.5, 4), 2);
    EXPECT_EQ(fromNormalized(3.0, 4), 3) << "above 1: an index the host gave";
    EXPECT_EQ(fromNormalized(std::numeric_limits<double>::quiet_NaN(), 4), -1);
    // One program: hosts that list the steps ask for step 0 of 0 as 0 / 0.
    EXPECT_EQ(fromNormalized(std::numeric_limits<double>::quiet_NaN(), 0), 0);
    EXPECT_EQ(fromNormalized(-0.5, 0), 0);
    EXPECT_EQ(fromNormalized(1.0, 0), 0);
    // 2.0 is above 1, so the no-steps branch is passed over and the value is rounded as a direct
    // index.
    EXPECT_EQ(fromNormalized(2.0, 0), 2) << "an index the host gave, past the one program";
    // 1e300 is above 1, so it is taken as an index and clamped to the largest int32.
    EXPECT_EQ(fromNormalized(1e300, 4), std::numeric_limits<int32_t>::max());
    // -1.0 * 4 rounds to -4; the negative program is returned unchecked.
    EXPECT_LT(fromNormalized(-1.0, 4), 0);
}
} // namespace
