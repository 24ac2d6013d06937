/*
 * Exercises MessageSender, which drains a lock_free_fifo on its own thread and hands the bytes to
 * a MessageOutlet as binary messages. RecordingOutlet keeps each send under a mutex and wakes
 * waiting tests through a condition variable. SendGate parks the sender thread inside a send, so a
 * test can publish, wake or stop while that pass is under way. The cases cover readable bytes that
 * wrap the ring, a queue message split across the ring's end and joined again in a controller
 * queue, an outlet that makes no messages, a wake or a stop during a send, a sender never started,
 * and what writeBinaryMessage accepts.
 */
#include "plugin/processor/message_sender.h"

#include "engine/queue/four_char_id.h"
#include "engine/queue/inter_thread_que.h"
#include "engine/queue/inter_thread_que_user.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "plugin/protocol/connection_messages.h"
#include "vst/host_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Ptr<IMessage> newMessage()
{
    return Ptr<IMessage>::adopt(new HostMessage);
}

// Records what the message thread sends; optionally refuses to make messages or runs a hook
// inside each send.
class RecordingOutlet : public MessageOutlet
{
public:
    Ptr<IMessage> CreateMessage() override
    {
        std::lock_guard lock(mutex_);
        // Counted even when refusing, so WaitForCreateCalls can tell that a pass tried to make a
        // message although none was sent.
        ++createCalls_;
        changed_.notify_all();
        return canCreate_ ? newMessage() : Ptr<IMessage>();
    }

    void SendMessage(IMessage* message) override
    {
        std::span<const uint8_t> bytes;
        // Fails the test if what arrives is not a binary message the helper can read bytes from.
        EXPECT_TRUE(binaryMessageBytes(message, bytes));
        // The hook runs before mutex_ is taken, so a hook blocked in SendGate::Hold does not keep
        // the waiting test out of mutex_.
        if (onSend)
        {
            onSend();
        }
        std::lock_guard lock(mutex_);
        sent_.emplace_back(bytes.begin(), bytes.end());
        changed_.notify_all();
    }

    void RefuseMessages()
    {
        std::lock_guard lock(mutex_);
        canCreate_ = false;
    }

    // Waits (at most 5 s) until `count` messages were sent; answers them.
    std::vector<Bytes> WaitForSent(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // On timeout the wait returns anyway; the caller's size assertion then reports the
        // shortfall instead of the test hanging.
        changed_.wait_for(lock, 5s, [&] { return sent_.size() >= count; });
        // A copy of everything sent so far, which may be fewer than `count` after a timeout, or
        // more.
        return sent_;
    }

    void WaitForCreateCalls(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return createCalls_ >= count; });
    }

    // Read without mutex_, so it must be assigned before Start.
    std::function<void()> onSend; // set before the thread starts

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool canCreate_ = true;
    int createCalls_ = 0;
    std::vector<Bytes> sent_;
};

// Holds the message thread inside its sends until opened, so that a test can act while a send is
// under way. Every wait gives up after 5 s.
class SendGate
{
public:
    // For RecordingOutlet::onSend: says a send has begun, then waits until the gate is open.
    void Hold()
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        // Also returns after 5 s when the gate never opens, so a failing test lets the sender
        // thread go on.
        changed_.wait_for(lock, 5s, [&] { return open_; });
    }
    // Whether a send began in time.
    bool WaitUntilEntered()
    {
        std::unique_lock lock(mutex_);
        // The predicate's result: false when no send began within 5 s.
        return changed_.wait_for(lock, 5s, [&] { return entered_; });
    }
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

Bytes countingBytes(int size, int first = 0)
{
    Bytes bytes(static_cast<std::size_t>(size));
    // Bytes count up from `first` and wrap past 255 as uint8_t; countingBytes(20, 100) gives 100
    // to 119.
    std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(first));
    return bytes;
}

void publish(lock_free_fifo& ring, const Bytes& bytes)
{
    ring.Write(static_cast<int32_t>(bytes.size()), bytes.data());
    ring.Send();
}

// Moves the ring's indices to `position` while no thread reads it.
void advanceTo(lock_free_fifo& ring, int position)
{
    // Publishes `position` zero bytes and skips them, so the read and write indices both land on
    // `position` with nothing readable.
    publish(ring, Bytes(static_cast<std::size_t>(position)));
    ring.Skip(position);
}

TEST(MessageSender, ReadableBytesThatWrapTheRingGoOutAsTwoMessagesInOrder)
{
    lock_free_fifo ring(200);
    // With the indices at 160 in a ring of 200, only 40 of the next 100 bytes fit before the end;
    // the other 60 wrap to the start.
    advanceTo(ring, 160);
    const Bytes bytes = countingBytes(100);
    publish(ring, bytes);

    RecordingOutlet outlet;
    MessageSender sender(outlet);
    sender.Start(ring);
    const std::vector<Bytes> sent = outlet.WaitForSent(2);
    sender.Stop();

    ASSERT_EQ(sent.size(), 2u);
    // The part before the ring's end goes first, the wrapped part second, in the order they were
    // written.
    EXPECT_EQ(sent[0], Bytes(bytes.begin(), bytes.begin() + 40));
    EXPECT_EQ(sent[1], Bytes(bytes.begin() + 40, bytes.end()));
    EXPECT_EQ(ring.ReadableBytes(), 0);
    // The read index ended at 60: the ring now holds its 199 bytes from there without a wrap in
    // front of the write index.
    EXPECT_EQ(ring.FreeSpace(), 199);
    // With both indices at 60, 140 bytes reach exactly the ring's end (200 − 60), so this write
    // lies in one contiguous run.
    publish(ring, countingBytes(140));
    EXPECT_EQ(ring.ContiguousReadable().size(), 140u);
}

// The controller's side: appends every connection message to its queue and reads whole messages.
struct Receiver : interThreadQueUser
{
    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) override
    {
        Bytes bytes(static_cast<std::size_t>(payload.BytesLeft()));
        payload.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        messages.push_back({handle, id, std::move(bytes)});
        return true;
    }
    struct Message
    {
        int32_t handle;
        int32_t id;
        Bytes payload;
    };
    std::vector<Message> messages;
};

void writeQueueMessage(lock_free_fifo& ring, int32_t handle, int32_t id, const Bytes& payload)
{
    my_msg_que_output_stream out(ring, handle, id);
    out << static_cast<int32_t>(payload.size());
    out.Write(payload.data(), static_cast<int32_t>(payload.size()));
    ring.Send();
}

TEST(MessageSender, AQueueMessageStraddlingTheRingEndArrivesWhole)
{
    lock_free_fifo ring(256);
    advanceTo(ring, 230);
    const Bytes payload = countingBytes(40, 7); // 52 bytes with its header: 26 before the end
    // Header and payload are written through the queue stream and made visible by one Send, so the
    // reader sees the whole message at once.
    writeQueueMessage(ring, 12, makeFourCharId("ppc"), payload);

    RecordingOutlet outlet;
    MessageSender sender(outlet);
    sender.Start(ring);
    // The 26 bytes before the ring's end and the 26 after it are expected as two separate sends.
    const std::vector<Bytes> sent = outlet.WaitForSent(2);
    sender.Stop();
    ASSERT_EQ(sent.size(), 2u);

    interThreadQue controllerQueue(4096);
    Receiver receiver;
    for (const Bytes& bytes : sent)
    {
        auto message = newMessage();
        // Each chunk goes into the controller queue as its own binary message, as a host would
        // deliver them one by one.
        setBinaryMessage(*message.get(), bytes);
        EXPECT_EQ(writeBinaryMessage(message.get(), controllerQueue), kResultOk);
        // The queue is serviced after every chunk, so a receiver message made from the first chunk
        // alone would show up in the count below.
        interThreadQueUser::ServiceQueue(controllerQueue, receiver);
    }
    // Exactly one message: the header's length held the message back until its second half had
    // arrived.
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].handle, 12);
    EXPECT_EQ(receiver.messages[0].id, makeFourCharId("ppc"));
    EXPECT_EQ(receiver.messages[0].payload, payload);
}

TEST(MessageSender, WithoutMessagesTheBytesWaitInTheRing)
{
    lock_free_fifo ring(128);
    publish(ring, countingBytes(30));
    RecordingOutlet outlet;
    outlet.RefuseMessages(); // as after terminate: no host context
    MessageSender sender(outlet);
    sender.Start(ring);
    // The first pass has tried to make a message; Wake must cause a second attempt, which the
    // second wait confirms.
    outlet.WaitForCreateCalls(1);
    sender.Wake();
    outlet.WaitForCreateCalls(2);
    sender.Stop();
    // WaitForSent(0) returns at once; no message may have gone out.
    EXPECT_TRUE(outlet.WaitForSent(0).empty());
    // All 30 bytes stay readable for a later pass once messages can be made.
    EXPECT_EQ(ring.ReadableBytes(), 30);
}

TEST(MessageSender, AWakeDuringAPassIsNotLost)
{
    lock_free_fifo ring(512);
    publish(ring, countingBytes(10));

    // The audio thread writes and wakes while the message thread is inside its first send.
    SendGate gate;
    RecordingOutlet outlet;
    outlet.onSend = [&] { gate.Hold(); };
    MessageSender sender(outlet);
    sender.Start(ring);
    // The sender thread is now parked inside the send of the first 10 bytes.
    ASSERT_TRUE(gate.WaitUntilEntered());
    // The 20 bytes are published and the wake is given before the gate opens, so both fall inside
    // the pass under way.
    std::thread audio(
        [&]
        {
            publish(ring, countingBytes(20, 100));
            sender.Wake();
            gate.Open();
        });
    audio.join();
    const std::vector<Bytes> sent = outlet.WaitForSent(2);
    sender.Stop();
    ASSERT_EQ(sent.size(), 2u);
    // A second pass must run after the held one and carry exactly the bytes written during it.
    EXPECT_EQ(sent[1], countingBytes(20, 100));
}

TEST(MessageSender, StoppingDuringASendEndsTheThreadAfterThatPass)
{
    lock_free_fifo ring(128);
    publish(ring, countingBytes(16));
    SendGate gate;
    RecordingOutlet outlet;
    outlet.onSend = [&] { gate.Hold(); };
    MessageSender sender(outlet);
    sender.Start(ring);
    ASSERT_TRUE(gate.WaitUntilEntered());
    // Stop runs on its own thread because the sender thread is parked in the gate; the 20 ms sleep
    // lets Stop begin before the gate opens.
    std::thread stopper([&] { sender.Stop(); });
    std::this_thread::sleep_for(20ms);
    gate.Open();
    stopper.join();
    // Once Stop has returned, the thread has finished.
    EXPECT_FALSE(sender.Running());
    // The send that was held still completes: one message out.
    EXPECT_EQ(outlet.WaitForSent(1).size(), 1u);
}

TEST(MessageSender, ASenderThatNeverStartedStopsAtOnce)
{
    RecordingOutlet outlet;
    {
        MessageSender sender(outlet);
        // Wake without Start must do nothing; leaving the scope runs the destructor on a sender
        // that never had a thread.
        sender.Wake();
        EXPECT_FALSE(sender.Running());
    }
    EXPECT_TRUE(outlet.WaitForSent(0).empty());
}

TEST(ConnectionMessages, OnlyBinaryMessagesWithTheirBytesEnterTheQueue)
{
    interThreadQue queue(64);
    // A null message is refused outright with kInvalidArgument.
    EXPECT_EQ(writeBinaryMessage(nullptr, queue), kInvalidArgument);

    auto empty = newMessage();
    setBinaryMessage(*empty.get(), {});
    // An empty binary message is accepted but puts no bytes into the queue.
    EXPECT_EQ(writeBinaryMessage(empty.get(), queue), kResultOk);
    EXPECT_TRUE(queue.IsEmpty());

    auto withoutData = newMessage();
    withoutData->setMessageID("BinaryMessage");
    // A message with only its ID set and no data is refused.
    EXPECT_EQ(writeBinaryMessage(withoutData.get(), queue), kResultFalse);

    auto other = newMessage();
    other->setMessageID("TextMessage");
    other->getAttributes()->setBinary("MyData", "abc", 3);
    // Data under another message ID is refused too, and nothing reached the queue from any of
    // these.
    EXPECT_EQ(writeBinaryMessage(other.get(), queue), kResultFalse);
    EXPECT_TRUE(queue.IsEmpty());

    auto data = newMessage();
    const Bytes bytes = countingBytes(20);
    setBinaryMessage(*data.get(), bytes);
    // Twenty bytes arrive in the queue exactly as they were set, with nothing added.
    EXPECT_EQ(writeBinaryMessage(data.get(), queue), kResultOk);
    Bytes read(20);
    ASSERT_EQ(queue.ReadableBytes(), 20);
    queue.Read(20, read.data());
    EXPECT_EQ(read, bytes);
}
} // namespace
