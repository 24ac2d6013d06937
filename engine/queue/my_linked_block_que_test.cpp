/*
 * Tests MyLinkedBlockQue against a std::deque model under random interleaving of writes and reads,
 * and also covers the full-block, short-read and Empty() cases.
 */
#include "engine/queue/my_linked_block_que.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Interleaved writes and reads of awkward sizes keep the bytes in order while the chain grows past
// its two first blocks and wraps around them.
TEST(MyLinkedBlockQue, KeepsBytesInOrderWhileTheChainGrowsAndWraps)
{
    MyLinkedBlockQue que;
    std::deque<uint8_t> model;
    // A fixed seed makes every run use the same sequence of sizes.
    std::mt19937 random(7);
    uint8_t next = 0;
    const int writeSizes[] = {1, 1023, 1024, 1025, 3000, 17};
    const int readSizes[] = {1, 512, 1024, 2049, 5};
    for (int round = 0; round < 200; ++round)
    {
        const int w = writeSizes[random() % std::size(writeSizes)];
        std::vector<uint8_t> in(static_cast<std::size_t>(w));
        for (auto& b : in)
            model.push_back(b = next++);
        que.Write(w, in.data());

        // Reads never ask for more than the model holds, so no zero-filled byte reaches the
        // comparison.
        const int r =
            std::min<int>(readSizes[random() % std::size(readSizes)], static_cast<int>(model.size()));
        std::vector<uint8_t> out(static_cast<std::size_t>(r));
        que.Read(r, out.data());
        for (int i = 0; i < r; ++i)
        {
            ASSERT_EQ(out[static_cast<std::size_t>(i)], model.front()) << "round " << round;
            model.pop_front();
        }
        ASSERT_EQ(que.ReadableBytes(), static_cast<int32_t>(model.size()));
        ASSERT_EQ(que.IsEmpty(), model.empty());
    }
}

TEST(MyLinkedBlockQue, AFullBlockMovesTheWriterOnAtOnce)
{
    MyLinkedBlockQue que;
    std::vector<uint8_t> block(MyLinkedBlockQue::kBlockSize, 9);
    // Exactly one block's worth of bytes leaves writePos_ at 0 in the second block, yet all of
    // those bytes must still count as readable.
    que.Write(MyLinkedBlockQue::kBlockSize, block.data());
    EXPECT_EQ(que.ReadableBytes(), MyLinkedBlockQue::kBlockSize);
    EXPECT_FALSE(que.IsEmpty());
    que.Read(MyLinkedBlockQue::kBlockSize, block.data());
    EXPECT_TRUE(que.IsEmpty());
}

TEST(MyLinkedBlockQue, ReadingPastTheEndZeroFillsAndEmptyForgetsEverything)
{
    MyLinkedBlockQue que;
    EXPECT_EQ(que.FreeSpace(), std::numeric_limits<int32_t>::max());
    const uint8_t bytes[] = {7, 8};
    que.Write(2, bytes);
    uint8_t out[4] = {1, 1, 1, 1};
    // Asking for 4 bytes when 2 are held gives those 2 bytes, then zeros.
    que.Read(4, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{7, 8, 0, 0}));
    EXPECT_TRUE(que.IsEmpty());

    std::vector<uint8_t> many(5000, 3);
    que.Write(5000, many.data());
    // 5000 bytes span five blocks, so Empty() runs on a chain that has grown.
    que.Empty();
    EXPECT_TRUE(que.IsEmpty());
    EXPECT_EQ(que.ReadableBytes(), 0);
    // The reused blocks still carry newly written bytes in order.
    que.Write(2, bytes);
    que.Read(2, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
}

} // namespace
