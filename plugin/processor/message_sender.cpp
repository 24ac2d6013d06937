#include "plugin/processor/message_sender.h"

#include "plugin/protocol/connection_messages.h"

#include "engine/util/atomic_wait.h"

using namespace vst3;

MessageSender::MessageSender(MessageOutlet& outlet) : outlet_(outlet) {}

MessageSender::~MessageSender()
{
    filing_.Leave();
    Stop();
}

void MessageSender::StartThread()
{
    stopMessages_.store(false, std::memory_order_release);
    thread_ = platform::OwnThread([this] { MessageSenderLoop(); });
}

void MessageSender::Wake()
{
    wakes_.fetch_add(1, std::memory_order_release);
    atomic_wait::wakeOne(wakes_);
}

void MessageSender::Stop()
{
    if (!thread_.joinable())
    {
        return;
    }
    stopMessages_.store(true, std::memory_order_release);
    Wake();
    thread_.join();
}

void MessageSender::MessageSenderLoop()
{
    for (;;)
    {
        // Read before the pass: a wake during the pass changes the count, so the wait below
        // returns at once and the bytes it announced leave in the next pass.
        const uint32_t seen = wakes_.load(std::memory_order_acquire);
        if (stopMessages_.load(std::memory_order_acquire))
        {
            return;
        }
        SendReadable();
        if (stopMessages_.load(std::memory_order_acquire))
        {
            return;
        }
        atomic_wait::waitWhile(wakes_, seen);
    }
}

void MessageSender::SendReadable()
{
    int32_t remaining = 0;
    {
        std::lock_guard lock(readerMutex_);
        remaining = ring_->ReadableBytes();
    }
    while (remaining > 0)
    {
        // Two messages, in case the readable bytes wrap the ring's end. Both are made before the
        // ring is touched, so a failure leaves every byte in place.
        const Ptr<IMessage> first = outlet_.CreateMessage();
        const Ptr<IMessage> second = first ? outlet_.CreateMessage() : Ptr<IMessage>();
        if (!second)
        {
            return;
        }
        std::size_t firstLength = 0;
        std::size_t secondLength = 0;
        {
            std::lock_guard lock(readerMutex_);
            // From the read index up to the published index, or to the ring's end when the bytes
            // wrap; then, after a wrap, the rest from the ring's start. Each hold of the lock so
            // ends at a published index, a message boundary: a rebuild that empties the ring
            // between two holds never leaves half a queue message with the controller.
            const std::span<const uint8_t> range = ring_->ContiguousReadable();
            firstLength = range.size();
            if (firstLength == 0)
            {
                return; // a rebuild emptied the ring meanwhile
            }
            setBinaryMessage(*first.get(), range);
            ring_->Skip(static_cast<int32_t>(firstLength));
            const std::span<const uint8_t> rest = ring_->ContiguousReadable();
            if (!rest.empty() && rest.data() < range.data())
            {
                secondLength = rest.size();
                setBinaryMessage(*second.get(), rest);
                ring_->Skip(static_cast<int32_t>(secondLength));
            }
        }
        outlet_.SendMessage(first.get());
        if (secondLength > 0)
        {
            outlet_.SendMessage(second.get());
        }
        remaining -= static_cast<int32_t>(firstLength + secondLength);
    }
}
