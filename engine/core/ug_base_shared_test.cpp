/*
 * Checks, through two module instances, the shared interpolation table and shared memory blocks.
 * The table tests trace its rows against the windowed sinc, their normalisation and the wrap row;
 * the memory tests follow the first caller's initialisation duty, reuse by later callers,
 * rejection of a larger size or another rate, size zero, and per-instance blocks.
 */
#include "engine/core/lookup_table.h"
#include "engine/core/testing/module_instance.h"
#include "engine/core/ug_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

TEST(SineInterpolationTableTest, RowsAreNormalisedAndRowZeroPeaksAtTheCentreTap)
{
    ModuleInstance instance;
    const float* table = instance.module.SineInterpolationTable();
    ASSERT_NE(table, nullptr);

    const float* rowZero = table;
    // Row 0 samples x = 32 * (3 - tap), so tap 3 is x = 0, where the sinc is 1.
    EXPECT_EQ(std::max_element(rowZero, rowZero + 8) - rowZero, 3);
    // Row 32 is the wrap row, which the table also normalises.
    for (int row = 0; row <= 32; ++row)
    {
        const double sum = std::accumulate(table + row * 8, table + row * 8 + 8, 0.0);
        EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << row;
    }
    // The wrap row is row 0 moved one tap on, both normalised the same way.
    EXPECT_EQ(table[256], 0.0f);
    // The wrap row's first tap is 0, so its taps 1 to 7 repeat row 0's taps 0 to 6.
    for (int tap = 0; tap < 7; ++tap)
        EXPECT_NEAR(table[257 + tap], table[tap], 1e-6) << "tap " << tap;
    // Half a sample on, the two middle taps weigh the same.
    EXPECT_NEAR(table[16 * 8 + 3], table[16 * 8 + 4], 1e-6);
}

TEST(SineInterpolationTableTest, TapsFollowASincUnderASquaredCosineWindow)
{
    // Row 5 (x = 32 * (3 - k) + 5), normalised; a plain cosine window would be off by up to 0.02.
    ModuleInstance instance;
    const float* row = instance.module.SineInterpolationTable() + 5 * 8;
    double raw[8];
    double sum = 0.0;
    for (int k = 0; k < 8; ++k)
    {
        const double x = 32 * (3 - k) + 5;
        const double u = x / 32.0;
        const double window = std::cos(M_PI * x / 256.0);
        raw[k] = std::sin(M_PI * u) / (M_PI * u) * window * window;
        sum += raw[k];
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(row[k], raw[k] / sum, 1e-6) << "tap " << k;
}

TEST(SineInterpolationTableTest, TwoInstancesShareOneTable)
{
    ModuleInstance a, b;
    const float* first = a.module.SineInterpolationTable();
    EXPECT_EQ(b.module.SineInterpolationTable(), first);
}

TEST(ObtainSharedMemoryTest, FirstCallerInitialisesAndLaterCallersShare)
{
    ModuleInstance a, b;
    void* block = nullptr;
    // A value the call must overwrite, so a stale -5 would show.
    int32_t mustInitialise = -5;
    ASSERT_EQ(a.module.ObtainSharedMemory(u"t-memory", block, 44100.0f, 10, mustInitialise, true), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mustInitialise, 1);

    void* again = nullptr;
    // 12 bytes round up to 3 four-byte entries, as 10 bytes did, so the first block is found.
    ASSERT_EQ(b.module.ObtainSharedMemory(u"t-memory", again, 44100.0f, 12, mustInitialise, true), 0);
    EXPECT_EQ(again, block);
    EXPECT_EQ(mustInitialise, 0);

    // More than the block holds, or another rate, is not this block.
    void* larger = &again;
    EXPECT_EQ(b.module.ObtainSharedMemory(u"t-memory", larger, 44100.0f, 13, mustInitialise, true), -1);
    EXPECT_EQ(larger, nullptr);
    void* otherRate = nullptr;
    // 48000 keys as another rate, so a new block is made.
    ASSERT_EQ(b.module.ObtainSharedMemory(u"t-memory", otherRate, 48000.0f, 4, mustInitialise, true), 0);
    EXPECT_NE(otherRate, block);
}

TEST(ObtainSharedMemoryTest, SizeZeroFindsOnlyWhatExists)
{
    ModuleInstance a;
    void* block = &a;
    int32_t mustInitialise = 0;
    // With size 0 nothing may be created, so a name never used fails and the pointer is cleared.
    EXPECT_EQ(a.module.ObtainSharedMemory(u"t-memory-none", block, 44100.0f, 0, mustInitialise, false), -1);
    EXPECT_EQ(block, nullptr);
}

TEST(ObtainSharedMemoryTest, PerInstanceBlocksAreNotShared)
{
    ModuleInstance a, b;
    void* blockA = nullptr;
    void* blockB = nullptr;
    int32_t mustInitialise = 0;
    ASSERT_EQ(a.module.ObtainSharedMemory(u"t-memory-own", blockA, 44100.0f, 8, mustInitialise, false), 0);
    ASSERT_EQ(b.module.ObtainSharedMemory(u"t-memory-own", blockB, 44100.0f, 8, mustInitialise, false), 0);
    EXPECT_NE(blockA, blockB);
    // With processWide false each instance gets its own block, so the second caller must
    // initialise as well.
    EXPECT_EQ(mustInitialise, 1);
}
