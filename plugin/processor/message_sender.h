#pragma once
// MessageSender: the processor's message thread. It sends what the engine wrote into the
// DSP-to-controller ring to the controller as connection messages, one message per contiguous
// readable range (a range that wraps the ring's end goes out as two), and moves the ring's read
// index past what it sent. Sent bytes are consumed whatever the peer does with them.
//
// The audio thread wakes it after each block that left readable bytes; it then sends everything
// readable and sleeps until the next wake. A wake that arrives while it is sending is remembered,
// so bytes written meanwhile never wait for a later block. Waking takes no lock.
//
// An engine rebuild empties the ring from another thread; the rebuilding thread holds
// PauseReading() meanwhile, which the message thread also holds while it reads a range (not while
// it sends), so the two never touch the ring at once.

#include "vst/message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/own_thread.h"
#include "platform/own_threads.h"

// Where the message thread's messages come from and go.
class MessageOutlet
{
public:
    // A new message, or null when none can be made (before initialisation or after termination:
    // the bytes then stay in the ring). [message thread]
    virtual vst3::Ptr<vst3::IMessage> CreateMessage() = 0;
    // Hands the message to the connected peer, if any. [message thread]
    virtual void SendMessage(vst3::IMessage* message) = 0;

protected:
    ~MessageOutlet() = default;
};

class MessageSender
{
public:
    explicit MessageSender(MessageOutlet& outlet);
    // Stops the thread.
    ~MessageSender();
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    // Starts the thread over `ring`, whose reader it becomes; its first pass runs at once. A second
    // call while the thread runs changes nothing. `Ring` offers the reader's ReadableBytes(),
    // ContiguousReadable() and Skip() of a lock-free byte ring. [host thread]
    template <class Ring> void Start(Ring& ring)
    {
        if (!thread_.joinable())
        {
            ring_ = std::make_unique<RingOf<Ring>>(ring);
            StartThread();
        }
    }
    // Wakes the thread for another pass. [audio thread, no lock, no allocation]
    void Wake();
    // Sets the stop flag, wakes the thread and joins it: a pass under way ends first, then the
    // thread ends without waiting again. Returns at once when the thread never started.
    // [host thread]
    void Stop();

    // Keeps the thread from reading the ring while the caller holds the lock (an engine rebuild
    // resets the ring). Never held by the thread while it sends. [any thread but the message thread]
    [[nodiscard]] std::unique_lock<std::mutex> PauseReading() { return std::unique_lock(readerMutex_); }

    bool Running() const { return thread_.joinable(); }

private:
    // The reader's side of the ring. [message thread, under readerMutex_]
    class RingView
    {
    public:
        virtual ~RingView() = default;
        virtual int32_t ReadableBytes() = 0;
        virtual std::span<const uint8_t> ContiguousReadable() = 0;
        virtual void Skip(int32_t size) = 0;
    };
    template <class Ring> class RingOf final : public RingView
    {
    public:
        explicit RingOf(Ring& ring) : ring_(ring) {}
        int32_t ReadableBytes() override { return ring_.ReadableBytes(); }
        std::span<const uint8_t> ContiguousReadable() override { return ring_.ContiguousReadable(); }
        void Skip(int32_t size) override { ring_.Skip(size); }

    private:
        Ring& ring_;
    };

    void StartThread();
    // The thread's body: a pass, then a wait for the next wake, until stopped.
    void MessageSenderLoop();
    // Sends the bytes readable at the start of the pass. [message thread]
    void SendReadable();

    MessageOutlet& outlet_;
    std::unique_ptr<RingView> ring_;
    std::mutex readerMutex_;
    std::atomic<uint32_t> wakes_{0}; // counts wakes; the thread waits for it to change
    std::atomic<bool> stopMessages_{false};
    platform::OwnThread thread_;
    // Ends the thread with the library, should a host unload it while this instance lives.
    platform::OwnThreadFiling filing_{[](void* self) { static_cast<MessageSender*>(self)->Stop(); }, this};
};
