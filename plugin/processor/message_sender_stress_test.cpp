// The two byte streams between processor and controller under load: an audio thread writing the
// DSP-to-controller ring (and now and then emptying it, as a rebuild does) and reading the
// controller-to-DSP queue, the message thread sending the ring's ranges into the controller's
// queue, and a host thread reading that queue and sending connection messages the other way.
// Meant to run under ThreadSanitizer as well.

#include "plugin/processor/message_sender.h"

#include "engine/queue/four_char_id.h"
#include "engine/queue/inter_thread_que.h"
#include "engine/queue/inter_thread_que_user.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "plugin/protocol/connection_messages.h"
#include "vst/host_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kCount = 20000;
constexpr int32_t kTestId = makeFourCharId("tst");
constexpr int32_t kDone = -1;

Bytes payloadOf(int32_t sequence)
{
    Bytes bytes(static_cast<std::size_t>(sequence % 61));
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<uint8_t>(sequence * 31 + static_cast<int32_t>(i));
    }
    return bytes;
}

// Writes one queue message when it fits whole; false otherwise.
bool writeMessage(IWriteableQue& queue, int32_t handle, const Bytes& payload)
{
    if (queue.FreeSpace() < 12 + static_cast<int32_t>(payload.size()))
    {
        return false;
    }
    my_msg_que_output_stream out(queue, handle, kTestId);
    out << static_cast<int32_t>(payload.size());
    out.Write(payload.data(), static_cast<int32_t>(payload.size()));
    queue.Send();
    return true;
}

// Checks that messages arrive in rising order with their payloads intact.
struct OrderedReceiver : interThreadQueUser
{
    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) override
    {
        Bytes bytes(static_cast<std::size_t>(payload.BytesLeft()));
        payload.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (handle == kDone)
        {
            done = true;
            return true;
        }
        if (id != kTestId || handle <= last || bytes != payloadOf(handle))
        {
            ++faults;
        }
        last = handle;
        ++received;
        return true;
    }
    int32_t last = -1;
    int32_t received = 0;
    int32_t faults = 0;
    bool done = false;
};

// The message thread's outlet: the controller's notify, appending to the controller's queue.
struct ControllerOutlet : MessageOutlet
{
    explicit ControllerOutlet(interThreadQue& queue) : queue(queue) {}
    Ptr<IMessage> CreateMessage() override { return Ptr<IMessage>::adopt(new HostMessage); }
    void SendMessage(IMessage* message) override { EXPECT_EQ(writeBinaryMessage(message, queue), kResultOk); }
    interThreadQue& queue;
};

TEST(MessageSenderStress, BothDirectionsKeepOrderAndWholeMessagesWhileRebuildsEmptyTheRing)
{
    lock_free_fifo dspToController(1024);
    // Large enough never to spill: the message thread, its writer, may fall silent at the end.
    interThreadQue controllerQueue(4 * 1024 * 1024);
    interThreadQue controllerToDsp(512);
    ControllerOutlet outlet(controllerQueue);
    MessageSender sender(outlet);
    sender.Start(dspToController);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::atomic<bool> dspHasAll{false};
    OrderedReceiver atDsp;
    std::thread audio(
        [&]
        {
            int32_t sequence = 0;
            while (sequence < kCount)
            {
                if (writeMessage(dspToController, sequence, payloadOf(sequence)))
                {
                    ++sequence;
                }
                if (sequence % 997 == 0)
                {
                    auto paused = sender.PauseReading(); // a rebuild empties the ring
                    dspToController.Reset();
                }
                sender.Wake();
                interThreadQueUser::ServiceQueue(controllerToDsp, atDsp);
                std::this_thread::yield();
            }
            while (!writeMessage(dspToController, kDone, {}))
            {
                sender.Wake();
                std::this_thread::yield();
            }
            sender.Wake();
            while (atDsp.received < kCount && std::chrono::steady_clock::now() < deadline)
            {
                interThreadQueUser::ServiceQueue(controllerToDsp, atDsp);
                std::this_thread::yield();
            }
            dspHasAll.store(true);
        });

    OrderedReceiver atController;
    std::thread host(
        [&]
        {
            int32_t sequence = 0;
            Bytes staging;
            while ((!atController.done || sequence < kCount) && std::chrono::steady_clock::now() < deadline)
            {
                interThreadQueUser::ServiceQueue(controllerQueue, atController);
                if (sequence < kCount)
                {
                    // One connection message of a few whole queue messages, as the controller's tick.
                    lock_free_fifo stage(256);
                    for (int i = 0; i < 3 && sequence < kCount; ++i, ++sequence)
                    {
                        writeMessage(stage, sequence, payloadOf(sequence));
                    }
                    staging.resize(static_cast<std::size_t>(stage.ReadableBytes()));
                    stage.Read(static_cast<int32_t>(staging.size()), staging.data());
                    auto message = Ptr<IMessage>::adopt(new HostMessage);
                    setBinaryMessage(*message.get(), staging);
                    writeBinaryMessage(message.get(), controllerToDsp);
                }
                controllerToDsp.Send(); // moves spilled bytes on as the audio thread frees room
                std::this_thread::yield();
            }
            while (!dspHasAll.load())
            {
                controllerToDsp.Send();
                std::this_thread::yield();
            }
        });

    host.join();
    audio.join();
    sender.Stop();

    EXPECT_TRUE(atController.done);
    EXPECT_EQ(atController.faults, 0);
    EXPECT_GT(atController.received, kCount / 2);
    EXPECT_EQ(atDsp.faults, 0);
    EXPECT_EQ(atDsp.received, kCount);
}
} // namespace
