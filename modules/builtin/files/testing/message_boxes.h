#pragma once
// The texts of the "mbox" messages that modules wrote to a DSP-to-controller queue, read off it.
// Tests only.

#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::u16string> readMessageBoxes(lock_free_fifo& queue)
{
    std::vector<std::u16string> texts;
    my_msg_que_input_stream stream(queue);
    while (!queue.IsEmpty())
    {
        int32_t handle = 0;
        int32_t id = 0;
        int32_t size = 0;
        int32_t value = 0;
        stream >> handle >> id >> size;
        texts.push_back(stream.ReadWideText());
        stream >> value;
    }
    return texts;
}
