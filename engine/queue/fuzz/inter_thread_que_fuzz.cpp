// Fuzz target of the connection queue's reader: the bytes a host relays as "MyData" are written into
// a small ring in chunks (each chunk's first byte is its length), and the reader services the queue
// after every chunk, as the DSP side does. Payloads are read in two parts, every other one as wide
// text. A receiver must never be handed more payload bytes than were written.

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/inter_thread_que_user.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
class Receiver final : public interThreadQueUser
{
public:
    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) override
    {
        const int32_t left = payload.BytesLeft();
        if (left < 0)
            std::abort();
        received += static_cast<size_t>(left);
        if ((++messages & 1) == 0)
        {
            payload.ReadWideText();
            return true;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(left / 2 + 1));
        payload.Read(bytes.data(), left / 2);
        payload.Read(bytes.data(), left - left / 2);
        return (handle ^ id) & 1;
    }

    size_t received = 0;
    int messages = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    interThreadQue queue(64);
    Receiver receiver;
    size_t written = 0;
    while (size > 0)
    {
        const size_t length = std::min<size_t>(data[0], size - 1);
        queue.Write(static_cast<int32_t>(length), data + 1);
        queue.Send();
        written += length;
        interThreadQueUser::ServiceQueue(queue, receiver);
        data += 1 + length;
        size -= 1 + length;
    }
    for (int i = 0; i < 4; ++i)
    {
        queue.Send();
        interThreadQueUser::ServiceQueue(queue, receiver);
    }
    if (receiver.received > written)
        std::abort();
    return 0;
}
