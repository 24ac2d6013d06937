#pragma once
// IControllerHost: where the controller's staged messages for the DSP side go (the edit
// controller sends them to the processor).

#include <cstdint>

class IControllerHost
{
public:
    // Sends `size` bytes of queue messages to the processor. False when nothing could be sent
    // (no connection, or the host made no message): the bytes are kept for the next try.
    // [UI thread]
    virtual bool SendToProcessor(const void* bytes, int32_t size) = 0;

protected:
    ~IControllerHost() = default;
};
