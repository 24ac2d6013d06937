/*
 * Reads and fills the byte-array attribute of connection messages, and copies an incoming one into
 * an inter-thread queue. writeBinaryMessage checks the message through binaryMessageBytes before
 * it writes anything, and it calls Send only after the bytes are in the queue.
 */
#include "plugin/protocol/connection_messages.h"

#include "engine/queue/i_inter_thread_que.h"

#include <cstring>

using namespace vst3;
using namespace connection_messages;

bool binaryMessageBytes(IMessage* message, std::span<const uint8_t>& bytes)
{
    if (!message)
    {
        return false;
    }
    const char* id = message->getMessageID();
    IAttributeList* attributes = message->getAttributes();
    // Any other id or a missing attribute list means the message is not ours, and nothing is read
    // from it.
    if (!id || !attributes || std::strcmp(id, kBinaryMessageId) != 0)
    {
        return false;
    }
    const void* data = nullptr;
    uint32 size = 0;
    // A null pointer with a nonzero size cannot form a valid span, so it is refused; a null
    // pointer with size 0 gives an empty span.
    if (attributes->getBinary(kBinaryAttribute, data, size) != kResultOk || (!data && size != 0))
    {
        return false;
    }
    bytes = {static_cast<const uint8_t*>(data), size};
    return true;
}

void setBinaryMessage(IMessage& message, std::span<const uint8_t> bytes)
{
    message.setMessageID(kBinaryMessageId);
    if (IAttributeList* attributes = message.getAttributes())
    {
        attributes->setBinary(kBinaryAttribute, bytes.data(), static_cast<uint32>(bytes.size()));
    }
}

tresult writeBinaryMessage(IMessage* message, IWriteableQue& queue)
{
    if (!message)
    {
        return kInvalidArgument;
    }
    std::span<const uint8_t> bytes;
    if (!binaryMessageBytes(message, bytes))
    {
        return kResultFalse;
    }
    // The queue takes int32 counts; a larger attribute cannot be a run of queue messages.
    if (bytes.size() > 0x7FFFFFFF)
    {
        return kResultFalse;
    }
    // An empty span may hold a null pointer, so Write is only called when there are bytes, but
    // Send still runs.
    if (!bytes.empty())
    {
        queue.Write(static_cast<int32_t>(bytes.size()), bytes.data());
    }
    queue.Send();
    return kResultOk;
}
