/*
 * Turns the bytes of an interThreadQue's ring into calls to an interThreadQueUser, one per
 * complete message. A header is read through an unbounded stream, then the payload through a
 * stream bounded to the header's size. deliver() skips that stream to its end, so the next header
 * starts on a message boundary. When a payload has not fully arrived, its header fields stay in
 * the queue with pending_ set, and the next call resumes there before reading new headers.
 */
#include "engine/queue/inter_thread_que_user.h"

#include <algorithm>

#include "engine/queue/que_message.h"

namespace
{

void deliver(InterThreadQueBase& source, interThreadQueUser& user, int32_t handle, int32_t id, int32_t size)
{
    my_msg_que_input_stream payload(source, size);
    user.ReceiveQueueMessage(handle, id, payload);
    payload.SkipRest();
}

} // namespace

void interThreadQueUser::ServiceQueue(interThreadQue& que, interThreadQueUser& user)
{
    lock_free_fifo& ring = que.ring_;

    if (que.pending_)
    {
        // Payloads of Size() - 1 bytes or more are collected in gather_ as they arrive, over as
        // many calls as needed, and delivered from there.
        if (que.pendingSize_ >= ring.Size() - 1)
        {
            // The ring can never hold this payload: gather it, contiguous run by run.
            int32_t missing = que.pendingSize_ - que.gather_.ReadableBytes();
            while (missing > 0)
            {
                const auto run = ring.ContiguousReadable();
                if (run.empty())
                    break;
                const auto n = static_cast<int32_t>(std::min<std::size_t>(run.size(), missing));
                que.gather_.Write(n, run.data());
                ring.Skip(n);
                missing -= n;
            }
            if (missing > 0)
                return;
            que.pending_ = false;
            deliver(que.gather_, user, que.pendingHandle_, que.pendingId_, que.pendingSize_);
            return;
        }
        if (ring.ReadableBytes() < que.pendingSize_)
            return;
        que.pending_ = false;
        deliver(ring, user, que.pendingHandle_, que.pendingId_, que.pendingSize_);
    }

    while (ring.ReadableBytes() >= static_cast<int32_t>(sizeof(QueMessageHeader)))
    {
        my_msg_que_input_stream header(ring);
        header >> que.pendingHandle_ >> que.pendingId_ >> que.pendingSize_;
        if (que.pendingSize_ < 0 || que.pendingSize_ > kMaxQueMessagePayload)
        {
            que.dropReadable();
            return;
        }
        if (ring.ReadableBytes() < que.pendingSize_)
        {
            // The header is already consumed from the ring, so its fields are kept for the pending
            // branch above.
            que.pending_ = true;
            return;
        }
        deliver(ring, user, que.pendingHandle_, que.pendingId_, que.pendingSize_);
    }
}
