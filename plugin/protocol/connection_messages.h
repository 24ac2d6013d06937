#pragma once
// The connection messages between processor and controller: a VST3 message "BinaryMessage" whose
// attribute list holds the byte-array attribute "MyData", a run of a queue-message stream (queue
// messages one after the other, in the order written). Controller to processor each message holds
// whole queue messages; processor to controller each holds one contiguous range of the processor's
// ring, so a queue message may be split over two, and the receiver appends every message's bytes
// to its own queue in arrival order.

#include "vst/message.h"

#include <cstdint>
#include <span>

class IWriteableQue;

namespace connection_messages
{
inline constexpr const char* kBinaryMessageId = "BinaryMessage";
inline constexpr const char* kBinaryAttribute = "MyData";
} // namespace connection_messages

// The bytes of a connection message: false when `message` is not a "BinaryMessage" or has no
// "MyData" byte array. The bytes belong to the message. [any thread]
bool binaryMessageBytes(vst3::IMessage* message, std::span<const uint8_t>& bytes);

// Makes `message` a connection message carrying `bytes` (copied). [any thread]
void setBinaryMessage(vst3::IMessage& message, std::span<const uint8_t> bytes);

// The processor's receiving end: writes the bytes of a connection message into `queue` and
// publishes them. kInvalidArgument for a null message, kResultOk when the message was a connection
// message (an empty one publishes nothing new), kResultFalse otherwise (the caller hands it on).
// [writer: the connection's thread]
vst3::tresult writeBinaryMessage(vst3::IMessage* message, IWriteableQue& queue);
