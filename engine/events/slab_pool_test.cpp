/*
 * Tests SlabPool's blocks: aligned and non-overlapping across many slabs, a given-back block
 * reused only for its own size, oversized blocks getting a slab each, a destroyed pool freeing its
 * slabs, threads never sharing a block, and under the address sanitizer only held blocks being
 * addressable. Most tests check through SlabsHeld that every slab whose blocks are all given back
 * is released.
 */
#include "engine/events/slab_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
constexpr std::size_t kAlignment = 32;
// At 32 KiB a slab, 60 such blocks fit in each, 32640 bytes.
constexpr std::size_t kBlockBytes = 544; // 128 samples and the spare room

bool aligned(const void* block)
{
    return reinterpret_cast<std::uintptr_t>(block) % kAlignment == 0;
}
} // namespace

TEST(SlabPool, BlocksAreAlignedAndApartAcrossManySlabs)
{
    SlabPool pool(kAlignment);
    std::vector<char*> blocks;
    // At 60 blocks a slab, a thousand blocks take 17 slabs.
    for (int i = 0; i < 1000; ++i)
    {
        auto* block = static_cast<char*>(pool.Take(kBlockBytes));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(aligned(block));
        // Written whole: a block overlapping another would overwrite its mark.
        std::memset(block, i % 251, kBlockBytes);
        blocks.push_back(block);
    }
    EXPECT_GT(pool.SlabsHeld(), 1u) << "a thousand blocks need several slabs";
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // Marks cycle through 251 values, so neighbouring blocks always carry different marks.
        const char mark = static_cast<char>(i % 251);
        EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + kBlockBytes, [mark](char c) { return c == mark; }))
            << "block " << i;
    }
    for (char* block : blocks)
        pool.GiveBack(block);
    EXPECT_EQ(pool.SlabsHeld(), 0u) << "every emptied slab goes back";
}

TEST(SlabPool, AGivenBackBlockServesTheNextOfItsSizeOnly)
{
    SlabPool pool(kAlignment);
    // With this block still held, giving back the next one does not empty the slab, so the block
    // stays on the slab's list.
    void* kept = pool.Take(kBlockBytes); // keeps the slab
    void* block = pool.Take(kBlockBytes);
    pool.GiveBack(block);
    // A different size never matches the first slab, so it gets a slab of its own.
    void* larger = pool.Take(2 * kBlockBytes);
    EXPECT_NE(larger, block);
    EXPECT_TRUE(aligned(larger));
    // The given-back block heads its slab's list and serves the next Take of its size.
    EXPECT_EQ(pool.Take(kBlockBytes), block);
    pool.GiveBack(nullptr);
    EXPECT_EQ(pool.SlabsHeld(), 2u);
    pool.GiveBack(block);
    pool.GiveBack(kept);
    // The first slab's last block is back, so it is released while the larger block's slab stays.
    EXPECT_EQ(pool.SlabsHeld(), 1u);
    pool.GiveBack(larger);
    EXPECT_EQ(pool.SlabsHeld(), 0u);
}

TEST(SlabPool, BlocksLargerThanASlabTakeOneEach)
{
    SlabPool pool(kAlignment);
    // Twice a slab's size: a block count of at least one gives each Take a slab of its own.
    const std::size_t large = 64 * 1024;
    auto* first = static_cast<char*>(pool.Take(large));
    auto* second = static_cast<char*>(pool.Take(large));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 1, large);
    std::memset(second, 2, large);
    EXPECT_EQ(first[large - 1], 1);
    EXPECT_EQ(pool.SlabsHeld(), 2u);
    pool.GiveBack(first);
    EXPECT_EQ(pool.SlabsHeld(), 1u);
    pool.GiveBack(second);
}

TEST(SlabPool, APoolLetGoWithBlocksHeldFreesItsSlabs)
{
    // Under the address sanitizer's leak check this fails if the slabs stay.
    SlabPool pool(alignof(void*));
    // At 96 bytes, 341 blocks fit a slab, so 500 blocks hold two slabs when the pool is destroyed.
    for (int i = 0; i < 500; ++i)
        ASSERT_NE(pool.Take(96), nullptr);
}

// Instances build on threads of their own, at once.
TEST(SlabPool, ThreadsTakeAndGiveBackAtOnce)
{
    SlabPool pool(kAlignment);
    std::vector<std::thread> threads;
    // A char per thread rather than vector<bool>, whose packed bits would make writes to different
    // elements conflict.
    std::vector<char> clean(4, 1);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t, &clean, &pool]
            {
                std::vector<char*> blocks;
                for (int round = 0; round < 20; ++round)
                {
                    for (int i = 0; i < 100; ++i)
                    {
                        auto* block = static_cast<char*>(pool.Take(kBlockBytes));
                        std::memset(block, t + 1, kBlockBytes);
                        blocks.push_back(block);
                    }
                    for (char* block : blocks)
                    {
                        // A block handed to two threads at once would show another thread's mark
                        // at its first or last byte.
                        if (block[0] != t + 1 || block[kBlockBytes - 1] != t + 1)
                            clean[static_cast<size_t>(t)] = 0;
                        pool.GiveBack(block);
                    }
                    blocks.clear();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(clean[static_cast<size_t>(t)]) << "thread " << t << " found another's mark";
    EXPECT_EQ(pool.SlabsHeld(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// Pooled blocks share slabs, so the sanitizer sees them only through the pool's poisoning.
TEST(SlabPool, UnderTheAddressSanitizerOnlyHeldBlocksCanBeTouched)
{
    SlabPool pool(kAlignment);
    auto* first = static_cast<char*>(pool.Take(kBlockBytes));
    auto* second = static_cast<char*>(pool.Take(kBlockBytes));
    EXPECT_FALSE(__asan_region_is_poisoned(first, kBlockBytes));
    // The next block's place is not cut yet and stays poisoned, since a new slab is poisoned
    // whole.
    EXPECT_TRUE(__asan_address_is_poisoned(second + kBlockBytes)) << "past the last block cut";
    pool.GiveBack(first);
    // A given-back block is poisoned end to end, link included.
    EXPECT_TRUE(__asan_address_is_poisoned(first));
    EXPECT_TRUE(__asan_address_is_poisoned(first + kBlockBytes - 1));
    auto* again = static_cast<char*>(pool.Take(kBlockBytes));
    EXPECT_EQ(again, first);
    EXPECT_FALSE(__asan_region_is_poisoned(again, kBlockBytes));
    pool.GiveBack(again);
    pool.GiveBack(second);
}
#endif
