/*
 * Exercises lock_free_fifo on one thread: capacity, visibility only after Send(), wrapping at the
 * buffer end, short reads, contiguous runs, Reset and the size check.
 */
#include "engine/queue/lock_free_fifo.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{

std::vector<uint8_t> sequence(std::size_t n, uint8_t first = 1)
{
    std::vector<uint8_t> v(n);
    // Values count up from `first` and wrap past 255, so each byte shows its position in the
    // sequence.
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(LockFreeFifo, ARingOfNBytesHoldsAtMostNMinusOne)
{
    lock_free_fifo ring(16);
    EXPECT_EQ(ring.FreeSpace(), 15);
    const auto bytes = sequence(16);
    // 15 bytes are the whole capacity of a 16-byte ring, which leaves FreeSpace() at 0.
    ring.Write(15, bytes.data());
    EXPECT_EQ(ring.FreeSpace(), 0);
    ring.Write(1, bytes.data()); // does not fit: dropped, nothing unread is overwritten
    ring.Send();
    EXPECT_EQ(ring.ReadableBytes(), 15);
    std::vector<uint8_t> out(15);
    ring.Read(15, out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15));
    // Reading everything that was sent makes the published index equal the read index.
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.FreeSpace(), 15);
}

TEST(LockFreeFifo, WrittenBytesStayInvisibleUntilSent)
{
    lock_free_fifo ring(32);
    const auto bytes = sequence(5);
    ring.Write(5, bytes.data());
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.ReadableBytes(), 0);
    EXPECT_EQ(ring.FreeSpace(), 26); // the writer already counts them
    ring.Send();
    EXPECT_FALSE(ring.IsEmpty());
    EXPECT_EQ(ring.ReadableBytes(), 5);
}

TEST(LockFreeFifo, BytesWrappingTheBufferEndArriveIntact)
{
    lock_free_fifo ring(16);
    std::array<uint8_t, 12> scratch{};
    ring.Write(12, scratch.data()); // move both indices to 12
    ring.Send();
    ring.Read(12, scratch.data());

    const auto bytes = sequence(10, 100); // 4 bytes before the end, 6 after the start
    ring.Write(10, bytes.data());
    ring.Send();
    EXPECT_EQ(ring.ReadableBytes(), 10);
    std::vector<uint8_t> out(10);
    ring.Read(10, out.data());
    EXPECT_EQ(out, bytes);
}

TEST(LockFreeFifo, ReadingMoreThanWasSentTakesWhatWasSentAndZeroFillsTheRest)
{
    lock_free_fifo ring(16);
    const auto bytes = sequence(3);
    ring.Write(3, bytes.data());
    ring.Send();
    ring.Write(2, bytes.data()); // written, not sent: must not be read
    std::vector<uint8_t> out(6, 0xEE);
    ring.Read(6, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));
    // Read took only the 3 sent bytes, so the 2 unsent ones become readable once they are sent.
    ring.Send();
    EXPECT_EQ(ring.ReadableBytes(), 2);
}

TEST(LockFreeFifo, ContiguousReadableStopsAtTheBufferEndAndSkipMovesOn)
{
    lock_free_fifo ring(16);
    std::array<uint8_t, 12> scratch{};
    ring.Write(12, scratch.data());
    ring.Send();
    // Skip() moves the read index to 12 without copying, which is what Read() does in the wrap
    // test.
    ring.Skip(12);
    const auto bytes = sequence(10, 50);
    ring.Write(10, bytes.data());
    ring.Send();

    auto run = ring.ContiguousReadable();
    ASSERT_EQ(run.size(), 4u); // up to the end of the buffer
    // The run points straight into the buffer, so its first byte is the first of the sequence.
    EXPECT_EQ(run[0], 50);
    ring.Skip(4);
    run = ring.ContiguousReadable();
    ASSERT_EQ(run.size(), 6u); // the wrapped rest, from the start
    EXPECT_EQ(run[0], 54);
    ring.Skip(100); // no more than is readable
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_TRUE(ring.ContiguousReadable().empty());
}

TEST(LockFreeFifo, ResetEmptiesTheRing)
{
    lock_free_fifo ring(16);
    const auto bytes = sequence(7);
    ring.Write(7, bytes.data());
    ring.Send();
    // Reset runs here with no other thread using the ring, as it requires.
    ring.Reset();
    EXPECT_TRUE(ring.IsEmpty());
    // The count is 15 again because all three indices are back at 0.
    EXPECT_EQ(ring.FreeSpace(), 15);
}

TEST(LockFreeFifo, RefusesASizeThatCannotHoldAByte)
{
    // 1 and -5 both fail the check that a ring has at least 2 bytes.
    EXPECT_THROW(lock_free_fifo(1), std::invalid_argument);
    EXPECT_THROW(lock_free_fifo(-5), std::invalid_argument);
}

} // namespace
