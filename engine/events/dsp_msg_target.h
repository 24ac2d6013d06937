#pragma once
// Root of every engine object that can receive a queue message by handle.

#include <cstdint>

class my_input_stream;

class dsp_msg_target
{
public:
    virtual ~dsp_msg_target() = default;
    // A queue message addressed to this object's handle; `payload` reads exactly the message's
    // payload. Nothing in the base. [audio thread]
    virtual void ReceiveMessage(int32_t messageId, my_input_stream& payload) {}

    // Set when the object is registered with its audio master (ITsAudioMaster::RegisterHandle).
    int32_t handle = -1;
};
