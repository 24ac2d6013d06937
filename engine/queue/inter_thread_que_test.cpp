/*
 * Single-threaded tests of interThreadQue, with ServiceQueue as the reader. Each test writes whole
 * messages through my_msg_que_output_stream, a header followed by the payload, then services the
 * queue and compares what a Recorder received. Recorder captures the handle, id and payload of
 * each delivery. Its consume hook lets a test read part of a payload, too much or nothing, and
 * decide whether the message is taken. The cases cover empty payloads, wrapping, split writes,
 * spilling, payloads larger than the ring, misbehaving receivers, corrupt sizes, Reset and a ring
 * that is too small.
 */
#include "engine/queue/inter_thread_que.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "engine/queue/inter_thread_que_user.h"
#include "engine/queue/que_message.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Returns n bytes counting up from `first` and wrapping at 256; payloadOf(3, 100) is {100, 101,
// 102}.
Bytes payloadOf(std::size_t n, uint8_t first = 0)
{
    Bytes v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// The stream's constructor writes handle and id, the size field follows, then the payload; Send
// makes the whole message visible.
void writeMessage(IWriteableQue& que, int32_t handle, int32_t id, const Bytes& payload)
{
    my_msg_que_output_stream out(que, handle, id);
    out << static_cast<int32_t>(payload.size());
    out.Write(payload.data(), static_cast<int32_t>(payload.size()));
    que.Send();
}

struct Received
{
    int32_t handle;
    int32_t id;
    Bytes payload;
    bool operator==(const Received&) const = default;
};

// Records what it is given. By default it reads the whole payload and takes the message; a test
// may replace how it reads.
struct Recorder : interThreadQueUser
{
    std::vector<Received> got;
    // By default the hook reads everything left and takes the message.
    std::function<bool(int32_t handle, my_input_stream&, Bytes&)> consume =
        [](int32_t, my_input_stream& in, Bytes& into)
    {
        into.resize(static_cast<std::size_t>(in.BytesLeft()));
        in.Read(into.data(), static_cast<int32_t>(into.size()));
        return true;
    };

    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) override
    {
        Received r{handle, id, {}};
        // The delivery is recorded even when consume refuses it, so `got` lists every message
        // handed over.
        const bool taken = consume(handle, payload, r.payload);
        got.push_back(std::move(r));
        return taken;
    }
};

TEST(InterThreadQue, AMessageWithAnEmptyPayloadIsDeliveredWithNothingToRead)
{
    interThreadQue que(64);
    // With an empty payload only the header reaches the ring.
    writeMessage(que, 7, que_msg_id::EIPC, {});
    Recorder user;
    int32_t bytesLeft = -1;
    user.consume = [&](int32_t, my_input_stream& in, Bytes&)
    {
        bytesLeft = in.BytesLeft();
        return true;
    };
    interThreadQueUser::ServiceQueue(que, user);
    ASSERT_EQ(user.got.size(), 1u);
    EXPECT_EQ(user.got[0].id, que_msg_id::EIPC);
    EXPECT_EQ(bytesLeft, 0);
    EXPECT_TRUE(que.IsEmpty());
}

TEST(InterThreadQue, AMessageWrappingTheRingEndArrivesIntact)
{
    interThreadQue que(64);
    Recorder user;
    // 12 + 40 = 52 bytes; once they are read the read position sits at 52, so the next 42-byte
    // message must cross the end of the 64-byte ring.
    writeMessage(que, 1, que_msg_id::ppc, payloadOf(40)); // 52 bytes: the next one must wrap
    interThreadQueUser::ServiceQueue(que, user);
    writeMessage(que, 2, que_msg_id::ppc, payloadOf(30, 100));
    interThreadQueUser::ServiceQueue(que, user);
    ASSERT_EQ(user.got.size(), 2u);
    EXPECT_EQ(user.got[1], (Received{2, que_msg_id::ppc, payloadOf(30, 100)}));
}

TEST(InterThreadQue, APayloadSentInTwoWritesIsDeliveredOnceAfterTheSecond)
{
    interThreadQue que(128);
    Recorder user;
    const Bytes payload = payloadOf(20);
    my_msg_que_output_stream out(que, 5, que_msg_id::sdk);
    out << int32_t{20};
    out.Write(payload.data(), 8);
    que.Send();
    interThreadQueUser::ServiceQueue(que, user);
    // The header and 8 payload bytes are readable; the reader keeps the header pending.
    EXPECT_TRUE(user.got.empty()); // header read, payload incomplete: waits

    out.Write(payload.data() + 8, 12);
    interThreadQueUser::ServiceQueue(que, user);
    // The other 12 bytes are in the ring but not yet published.
    EXPECT_TRUE(user.got.empty()); // written but not sent

    que.Send();
    interThreadQueUser::ServiceQueue(que, user);
    // The second call checks that the message is not delivered twice.
    interThreadQueUser::ServiceQueue(que, user);
    ASSERT_EQ(user.got.size(), 1u);
    EXPECT_EQ(user.got[0], (Received{5, que_msg_id::sdk, payload}));
}

TEST(InterThreadQue, WhenTheRingIsFullSpilledBytesAndLaterWritesArriveInOrder)
{
    interThreadQue que(64);
    std::vector<Received> sent;
    for (int32_t i = 0; i < 30; ++i)
    { // about 600 bytes into a ring of 63
        // Each message is a 12-byte header plus 0 to 8 payload bytes.
        sent.push_back(
            {i, que_msg_id::ppc, payloadOf(static_cast<std::size_t>(i % 9), static_cast<uint8_t>(i))});
        writeMessage(que, sent.back().handle, sent.back().id, sent.back().payload);
    }
    EXPECT_FALSE(que.IsEmpty());
    // A 64-byte ring holds at most 63 bytes, as FreeSpace 31 for a 32-byte ring shows below.
    EXPECT_LE(que.ReadableBytes(), 63); // only what the ring holds is readable

    Recorder user;
    for (int round = 0; round < 100 && user.got.size() < sent.size(); ++round)
    {
        interThreadQueUser::ServiceQueue(que, user);
        // The reader cannot pull from the overflow; without the writer's Send the spilled bytes
        // would stay there.
        que.Send(); // the writer moves spilled bytes on as the reader frees room
    }
    EXPECT_EQ(user.got, sent);
    EXPECT_TRUE(que.IsEmpty());

    // Shows the queue is back in ring mode after the overflow drained.
    writeMessage(que, 99, que_msg_id::fade, payloadOf(3)); // back in the ring
    interThreadQueUser::ServiceQueue(que, user);
    ASSERT_EQ(user.got.size(), sent.size() + 1);
    EXPECT_EQ(user.got.back().handle, 99);
}

TEST(InterThreadQue, APayloadTheRingCanNeverHoldIsGatheredAndDeliveredWhole)
{
    // With the 12-byte header, even 63 payload bytes exceed what a 64-byte ring holds at once, so
    // each of these payloads must be gathered.
    for (const std::size_t size : {std::size_t{63}, std::size_t{64}, std::size_t{1000}, std::size_t{5000}})
    {
        interThreadQue que(64);
        const Bytes big = payloadOf(size, 3);
        writeMessage(que, 11, que_msg_id::sdk, big);
        // The second message checks that gathering does not swallow the header that follows.
        writeMessage(que, 12, que_msg_id::lern, payloadOf(4));

        Recorder user;
        int calls = 0;
        for (; calls < 1000 && user.got.size() < 2; ++calls)
        {
            interThreadQueUser::ServiceQueue(que, user);
            que.Send();
        }
        ASSERT_EQ(user.got.size(), 2u) << size;
        // A single call cannot deliver the first message, because the ring never holds all of it
        // at once.
        EXPECT_GT(calls, 1) << "gathered over several calls";
        EXPECT_EQ(user.got[0], (Received{11, que_msg_id::sdk, big})) << size;
        EXPECT_EQ(user.got[1], (Received{12, que_msg_id::lern, payloadOf(4)})) << size;
    }
}

// Whatever a receiver does with a message, it sees only that message's payload and the next one
// arrives intact.
TEST(InterThreadQue, AReceiverCannotDesynchroniseTheQueue)
{
    Bytes readTooMuch = payloadOf(10);
    // Bytes after the 10-byte payload must read as zero.
    readTooMuch.resize(100); // beyond the payload: zeros, not the next message
    struct Case
    {
        const char* what;
        std::function<bool(my_input_stream&, Bytes&)> consume;
        Bytes seen;
    };
    const Case cases[] = {
        {"ignores it", [](my_input_stream&, Bytes&) { return false; }, {}},
        {"reads part and refuses",
         [](my_input_stream& in, Bytes& into)
         {
             into.resize(4);
             in.Read(into.data(), 4);
             return false;
         },
         payloadOf(4)},
        {"reads part and takes it",
         [](my_input_stream& in, Bytes& into)
         {
             into.resize(2);
             in.Read(into.data(), 2);
             return true;
         },
         payloadOf(2)},
        {"reads too much",
         [](my_input_stream& in, Bytes& into)
         {
             into.resize(100);
             in.Read(into.data(), 100);
             return true;
         },
         readTooMuch},
    };
    for (const Case& c : cases)
    {
        interThreadQue que(256);
        writeMessage(que, 1, que_msg_id::meta, payloadOf(10));
        writeMessage(que, 2, que_msg_id::setp, payloadOf(6, 40));
        Recorder user;
        const auto readAll = user.consume;
        // Only handle 1 goes to the case's hook; handle 2 is read whole to show the stream stays
        // aligned.
        user.consume = [&](int32_t handle, my_input_stream& in, Bytes& into)
        { return handle == 1 ? c.consume(in, into) : readAll(handle, in, into); };
        interThreadQueUser::ServiceQueue(que, user);
        ASSERT_EQ(user.got.size(), 2u) << c.what;
        EXPECT_EQ(user.got[0].payload, c.seen) << c.what;
        EXPECT_EQ(user.got[1], (Received{2, que_msg_id::setp, payloadOf(6, 40)})) << c.what;
        EXPECT_TRUE(que.IsEmpty()) << c.what;
    }
}

TEST(InterThreadQue, ACorruptSizeDropsWhatIsReadableAndLaterMessagesFlow)
{
    // Negative sizes, one above kMaxQueMessagePayload and the largest int32 must each be treated
    // as corrupt.
    for (const int32_t badSize : {-1, -100000, kMaxQueMessagePayload + 1, 0x7FFFFFFF})
    {
        interThreadQue que(256);
        Recorder user;
        writeMessage(que, 1, que_msg_id::ppc, payloadOf(4));
        my_msg_que_output_stream corrupt(que, 2, que_msg_id::ppc);
        corrupt << badSize << int32_t{77} << int32_t{78};
        que.Send();
        // All three messages are published before servicing, so dropping what is readable also
        // discards message 3.
        writeMessage(que, 3, que_msg_id::ppc, payloadOf(4)); // readable with the corrupt header: lost
        interThreadQueUser::ServiceQueue(que, user);
        ASSERT_EQ(user.got.size(), 1u) << badSize;
        EXPECT_EQ(user.got[0].handle, 1);
        EXPECT_TRUE(que.IsEmpty()) << badSize;

        // After the drop no header is pending, so a new message is parsed from its own header.
        writeMessage(que, 4, que_msg_id::ppc, payloadOf(4));
        interThreadQueUser::ServiceQueue(que, user);
        ASSERT_EQ(user.got.size(), 2u) << badSize;
        EXPECT_EQ(user.got[1], (Received{4, que_msg_id::ppc, payloadOf(4)}));
    }
}

TEST(InterThreadQue, ResetForgetsRingOverflowAndAPendingHeader)
{
    interThreadQue que(32);
    Recorder user;
    // 12 + 200 bytes into a 32-byte ring: 31 bytes fit, the rest spills, and the reader takes the
    // header and waits for the payload.
    writeMessage(que, 1, que_msg_id::sdk, payloadOf(200)); // spills, and leaves a header pending
    interThreadQueUser::ServiceQueue(que, user);
    EXPECT_FALSE(que.IsEmpty());
    que.Reset();
    EXPECT_TRUE(que.IsEmpty());
    // 31 is the ring size minus one, so the reset ring is entirely free.
    EXPECT_EQ(que.FreeSpace(), 31);

    writeMessage(que, 2, que_msg_id::noti, payloadOf(8));
    interThreadQueUser::ServiceQueue(que, user);
    ASSERT_EQ(user.got.size(), 1u);
    EXPECT_EQ(user.got[0], (Received{2, que_msg_id::noti, payloadOf(8)}));
}

TEST(InterThreadQue, RefusesARingTooSmallForAHeader)
{
    // 15 is below the 16-byte minimum that checkedRingSize enforces.
    EXPECT_THROW(interThreadQue(15), std::invalid_argument);
}

} // namespace
