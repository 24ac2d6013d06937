#pragma once
// An object with a DSP-to-controller message waiting to be written. The runtime shell keeps the
// waiting clients in a list and lets them write after each host block while the ring has room.

#include <cstdint>

#include "engine/queue/message_streams.h"

// The DSP-to-controller ring of the runtime shell, the bytes its writer list keeps free beyond a
// message and its 12-byte header, and so the largest payload a client's message can ever have
// (the ring holds size - 1 bytes).
inline constexpr int32_t kDspToControllerRingBytes = 0x500000;
inline constexpr int32_t kQueClientReserveBytes = 108;
inline constexpr int32_t kLargestQueClientPayload =
    kDspToControllerRingBytes - 1 - 12 - kQueClientReserveBytes;

class QueClient
{
public:
    // The payload size the client needs now, given `freeBytes` of room for the payload. An answer
    // above `freeBytes` asks the writer list to wait until the reader has made room; something no
    // payload of kLargestQueClientPayload bytes could carry is dropped by the client. [audio thread]
    virtual int32_t MessageSize(int32_t freeBytes) = 0;
    // Writes the whole message (handle, id, `size`, then a payload of exactly `size` bytes).
    // [audio thread]
    virtual void WriteMessage(my_msg_que_output_stream& stream, int32_t size) = 0;

    // Kept by the runtime shell's list of waiting clients.
    QueClient* nextWaiting = nullptr;
    bool queued = false; // on the list
    bool dirty = false;  // has something new to send

protected:
    ~QueClient() = default;
};
