/*
 * Tests DspToGuiQueue on one thread: discards drop written bytes, whether published or not;
 * contiguous views and skips follow the same rule; discarded bytes hold their room until the
 * reader looks; a short read is zero-filled. A final test runs a writer that discards while a
 * reader thread drains, and checks the order and the tail of the stream.
 */
#include "engine/shell/dsp_to_gui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
void writeWord(DspToGuiQueue& queue, int32_t value)
{
    queue.Write(4, &value);
}
} // namespace

TEST(DspToGuiQueueTest, ReaderDropsWhatWasWrittenBeforeADiscard)
{
    DspToGuiQueue queue(64);
    writeWord(queue, 1);
    writeWord(queue, 2);
    queue.Send();
    int32_t first = 0;
    queue.Read(4, &first);
    EXPECT_EQ(first, 1);

    writeWord(queue, 3); // written, not yet published: dropped too
    queue.DiscardWritten();
    writeWord(queue, 4);
    queue.Send();

    // This look applies the discard. Its target is 12 (three words) and consumed_ is 4, so 8 bytes
    // are skipped and only word 4 remains.
    EXPECT_EQ(queue.ReadableBytes(), 4);
    int32_t next = 0;
    queue.Read(4, &next);
    EXPECT_EQ(next, 4);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(DspToGuiQueueTest, DiscardSeenAfterTheReaderMovedOnDropsNothingNew)
{
    DspToGuiQueue queue(64);
    writeWord(queue, 1);
    queue.DiscardWritten();
    writeWord(queue, 2);
    queue.Send();
    // Contiguous reads and skips honour the discard the same way.
    auto bytes = queue.ContiguousReadable();
    ASSERT_EQ(bytes.size(), 4u);
    // The discard target 4 skips word 1, and the view starts at word 2. On little-endian its low
    // byte is 2.
    EXPECT_EQ(bytes[0], 2);
    queue.Skip(4);
    EXPECT_TRUE(queue.IsEmpty());
    // After the skip, the ring itself is empty, not just the reader's view of it.
    EXPECT_FALSE(queue.HoldsUnreadBytes());
}

TEST(DspToGuiQueueTest, DiscardedBytesKeepTheirRoomUntilTheReaderDropsThem)
{
    DspToGuiQueue queue(16);
    writeWord(queue, 1);
    writeWord(queue, 2);
    queue.DiscardWritten();
    // A 16-byte ring holds 15 bytes. The two words still occupy 8, so 7 are free until the reader
    // applies the discard.
    EXPECT_EQ(queue.FreeSpace(), 7);
    EXPECT_TRUE(queue.HoldsUnreadBytes());
    // This look skips the 8 discarded bytes and frees their room.
    EXPECT_EQ(queue.ReadableBytes(), 0);
    EXPECT_EQ(queue.FreeSpace(), 15);
}

TEST(DspToGuiQueueTest, ReadingPastThePublishedBytesZeroFillsTheRest)
{
    DspToGuiQueue queue(16);
    writeWord(queue, 0x01020304);
    queue.Send();
    uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xEE);
    queue.Read(8, out);
    // Only 4 bytes were published. The low byte comes first, and the other 4 bytes are zero-filled
    // over the 0xEE pattern.
    EXPECT_EQ(out[0], 0x04);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[7], 0);
}

// A writer that discards now and then while a reader drains: the reader sees only whole, ordered
// words (every word holds its sequence number), and no word written after the last discard is lost.
TEST(DspToGuiQueueTest, DiscardsWhileTheReaderDrainsNeverTearTheStream)
{
    DspToGuiQueue queue(256);
    constexpr int32_t kWords = 20000;
    std::atomic<bool> done{false};
    std::vector<int32_t> seen;
    std::thread reader(
        [&]
        {
            for (;;)
            {
                // The flag is read before draining. After it is seen set, one more full drain
                // still takes every word sent before it.
                const bool finished = done.load(std::memory_order_acquire);
                while (queue.ReadableBytes() >= 4)
                {
                    int32_t word = 0;
                    queue.Read(4, &word);
                    seen.push_back(word);
                }
                if (finished)
                    break;
                std::this_thread::yield();
            }
        });
    int32_t lastDiscardBefore = 0;
    for (int32_t i = 1; i <= kWords;)
    {
        // Waits for room, because Write would drop a word that does not fit.
        if (queue.FreeSpace() < 4)
        {
            std::this_thread::yield();
            continue;
        }
        writeWord(queue, i);
        queue.Send();
        // The last discard is at 19940 (997 × 20), so the final 60 words must all arrive.
        if (i % 997 == 0)
        {
            queue.DiscardWritten();
            lastDiscardBefore = i;
        }
        ++i;
    }
    done.store(true, std::memory_order_release);
    reader.join();

    ASSERT_FALSE(seen.empty());
    // Strictly increasing values mean no word was duplicated, reordered or torn.
    for (size_t k = 1; k < seen.size(); ++k)
        ASSERT_LT(seen[k - 1], seen[k]);
    EXPECT_EQ(seen.back(), kWords);
    // Everything after the last discard arrived.
    const auto tail = static_cast<size_t>(kWords - lastDiscardBefore);
    ASSERT_GE(seen.size(), tail);
    // With tail 60, the first of the last 60 words seen must be 19941.
    EXPECT_EQ(seen[seen.size() - tail], lastDiscardBefore + 1);
}
