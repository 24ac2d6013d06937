#pragma once
// The receiving side of an interThreadQue.

#include <cstdint>

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/message_streams.h"

class interThreadQueUser
{
public:
    // One complete message. `payload` delivers exactly the message's payload bytes; whatever the
    // receiver leaves unread is skipped after it returns. True when the message was taken (a handle
    // or id the receiver does not know gives false).
    virtual bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) = 0;

    // Delivers every complete message in `que` to `user`, in order. A message whose payload has not
    // fully arrived waits for a later call; a payload the ring can never hold whole is gathered over
    // several calls and then delivered (that gathering allocates; nothing else does). A header with a
    // negative size or one above kMaxQueMessagePayload means the stream is corrupt: everything
    // readable is dropped. [the queue's reader]
    static void ServiceQueue(interThreadQue& que, interThreadQueUser& user);

protected:
    ~interThreadQueUser() = default;
};
