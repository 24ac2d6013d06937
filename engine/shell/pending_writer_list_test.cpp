#include "engine/shell/pending_writer_list.h"

#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A writer whose message is a header and `payload` bytes; it records how often it wrote.
class CountingWriter final : public QueClient
{
public:
    explicit CountingWriter(int32_t handle, int32_t payload = 4) : handle_(handle), payload_(payload) {}

    int32_t MessageSize(int32_t freeBytes) override { return payload_; }
    void WriteMessage(my_msg_que_output_stream& stream, int32_t size) override
    {
        stream << handle_ << int32_t{0x74657374} << size;
        for (int32_t i = 0; i < size; ++i)
            stream << uint8_t{0};
        ++writes;
    }

    int writes = 0;

private:
    int32_t handle_;
    int32_t payload_;
};

struct Fixture
{
    lock_free_fifo queue{1 << 16};
    PendingWriterList list;

    // Handles of the messages published so far, in order; the queue is emptied.
    std::vector<int32_t> TakeHandles()
    {
        std::vector<int32_t> handles;
        my_msg_que_input_stream in(queue);
        while (queue.ReadableBytes() >= 12)
        {
            int32_t handle = 0, id = 0, size = 0;
            in >> handle >> id >> size;
            handles.push_back(handle);
            queue.Skip(size);
        }
        return handles;
    }
};
} // namespace

TEST(PendingWriterListTest, ClientQueuedTwiceBeforeItsTurnIsWrittenOnce)
{
    Fixture f;
    CountingWriter a(1), b(2);
    f.list.Add(&a);
    f.list.Add(&b);
    f.list.Add(&a);
    f.list.Service(f.queue, 1000, 735);
    EXPECT_EQ(f.TakeHandles(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(a.writes, 1);
    EXPECT_FALSE(a.dirty);
}

TEST(PendingWriterListTest, WritersAreSpreadByTheBlocksShareOfTheRate)
{
    Fixture f;
    std::vector<CountingWriter> writers;
    for (int32_t i = 0; i < 5; ++i)
        writers.emplace_back(i);
    for (auto& w : writers)
        f.list.Add(&w);

    // 100 samples per writer at the start: a block of 64 serves nobody, the next 64 one writer.
    f.list.Service(f.queue, 64, 735);
    EXPECT_TRUE(f.TakeHandles().empty());
    f.list.Service(f.queue, 64, 735);
    EXPECT_EQ(f.TakeHandles(), (std::vector<int32_t>{0}));
    f.list.Service(f.queue, 256, 735);
    EXPECT_EQ(f.TakeHandles(), (std::vector<int32_t>{1, 2}));
}

TEST(PendingWriterListTest, RateAdaptsToTheWritersOnTheList)
{
    Fixture f;
    CountingWriter a(1);
    f.list.Add(&a);
    // After one interval of 735 samples with one writer: (100 + 735 / 10) / 2.
    f.list.Service(f.queue, 800, 735);
    EXPECT_EQ(f.list.SamplesPerWriter(), (100 + 73) / 2);
    EXPECT_TRUE(f.list.IsEmpty()); // served writers leave the list when the interval ends
    EXPECT_FALSE(a.queued);
}

TEST(PendingWriterListTest, ClientQueuedAgainAfterItWroteGetsAnotherTurn)
{
    Fixture f;
    CountingWriter a(1), b(2);
    f.list.Add(&a);
    f.list.Add(&b);
    f.list.Service(f.queue, 100, 735); // a writes
    f.list.Add(&a);                    // new value while it waits on the list
    f.list.Service(f.queue, 100, 735); // b writes
    f.list.Service(f.queue, 600, 735); // interval over: a back at the tail
    EXPECT_EQ(f.TakeHandles(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(a.queued);
    EXPECT_FALSE(b.queued);
    f.list.Service(f.queue, 1000, 735);
    EXPECT_EQ(f.TakeHandles(), (std::vector<int32_t>{1}));
    EXPECT_EQ(a.writes, 2);
}

TEST(PendingWriterListTest, WriterThatDoesNotFitKeepsItsPlaceAndIsRetried)
{
    lock_free_fifo small(240);
    PendingWriterList list;
    CountingWriter big(1, 80), little(2, 4);
    list.Add(&big);
    list.Add(&little);

    // Fill the ring so that 80 + 108 bytes are not free.
    const std::vector<uint8_t> filler(60, 0);
    small.Write(60, filler.data());
    small.Send();
    list.Service(small, 1000, 735);
    EXPECT_EQ(big.writes, 0);
    EXPECT_EQ(little.writes, 0); // the cursor stays at the writer that does not fit
    EXPECT_TRUE(big.queued);

    small.Skip(60);
    list.Service(small, 200, 735);
    EXPECT_EQ(big.writes, 1);
    EXPECT_EQ(little.writes, 1);
}

TEST(PendingWriterListTest, ClearForgetsWritersButKeepsTheRate)
{
    Fixture f;
    CountingWriter a(1);
    f.list.Add(&a);
    f.list.Service(f.queue, 800, 735);
    f.TakeHandles();
    const int32_t rate = f.list.SamplesPerWriter();
    CountingWriter b(2);
    f.list.Add(&b);
    f.list.Clear();
    EXPECT_TRUE(f.list.IsEmpty());
    f.list.Service(f.queue, 1000, 735);
    EXPECT_TRUE(f.TakeHandles().empty());
    EXPECT_EQ(f.list.SamplesPerWriter(), (rate + 73) / 2);
}
