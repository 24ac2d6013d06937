/*
 * Keeps a FIFO of waiting QueClients. Add marks a client dirty and appends it once. Service turns
 * the block's samples into a budget of writers, writes from the cursor while the room check
 * passes, and publishes once. At the end of an interval, the served writers are popped from the
 * head, dirty ones are re-appended, and samplesPerWriter_ is averaged toward interval / writer
 * count.
 */
#include "engine/shell/pending_writer_list.h"

#include "engine/queue/i_inter_thread_que.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_client.h"
#include "engine/queue/que_message.h"

#include <algorithm>

namespace
{
constexpr int32_t kHeaderBytes = static_cast<int32_t>(sizeof(QueMessageHeader));
} // namespace

void PendingWriterList::Append(QueClient* client)
{
    // The client becomes the tail, so its link must end the list.
    client->nextWaiting = nullptr;
    client->queued = true;
    if (tail_)
        tail_->nextWaiting = client;
    else
        head_ = cursor_ = client;
    tail_ = client;
}

void PendingWriterList::Add(QueClient* client)
{
    client->dirty = true;
    // An already-queued client is only marked dirty, so it writes once per turn.
    if (!client->queued)
        Append(client);
}

void PendingWriterList::Service(IWriteableQue& queue, int32_t frames, int32_t interval)
{
    int32_t freeBytes = queue.FreeSpace();
    accumulatedSamples_ += frames;
    const int32_t available = sampleRemainder_ + frames;
    // Example: at 100 samples per writer, blocks of 64, 64 and 256 give budgets 0, 1 and 2, with
    // remainders 64, 28 and 84.
    int32_t budget = available / samplesPerWriter_;
    sampleRemainder_ = available % samplesPerWriter_;

    bool wrote = false;
    while (cursor_ && budget > 0)
    {
        const int32_t size = cursor_->MessageSize(freeBytes - kHeaderBytes);
        // The first writer that fails stops the loop. The cursor stays on it, so writers behind it
        // wait too.
        if (freeBytes < size + kReserveBytes)
            break;
        // Cleared before writing, so only an Add after this write sends the client back to the
        // tail.
        cursor_->dirty = false;
        my_msg_que_output_stream stream(queue);
        cursor_->WriteMessage(stream, size);
        wrote = true;
        // Free room is tracked locally, without asking the queue again.
        freeBytes -= size + kHeaderBytes;
        cursor_ = cursor_->nextWaiting;
        --budget;
        ++servedCount_;
    }

    if (accumulatedSamples_ > interval)
    {
        // The excess carries into the next interval.
        accumulatedSamples_ -= interval;
        int32_t count = 0;
        // The served writers are the first servedCount_ entries, because the cursor starts at the
        // head and moves forward.
        for (; servedCount_ > 0 && head_; --servedCount_, ++count)
        {
            QueClient* served = head_;
            head_ = served->nextWaiting;
            if (!head_)
                tail_ = nullptr;
            served->nextWaiting = nullptr;
            served->queued = false;
            // Queued again since it wrote: it waits for another turn.
            if (served->dirty)
                Append(served);
        }
        servedCount_ = 0;
        for (QueClient* client = head_; client; client = client->nextWaiting)
            ++count;
        if (!cursor_)
            cursor_ = head_;
        // Example: rate 100, interval 735, one writer (counted as 10): (100 + 73) / 2 = 86. The
        // max(1, …) keeps the target at least 1 sample.
        samplesPerWriter_ = (samplesPerWriter_ + std::max(1, interval / std::max(count, 10))) / 2;
    }

    // A single Send publishes everything this block wrote.
    if (wrote)
        queue.Send();
}

void PendingWriterList::Clear()
{
    // samplesPerWriter_ and sampleRemainder_ keep their values.
    head_ = tail_ = cursor_ = nullptr;
    accumulatedSamples_ = 0;
    servedCount_ = 0;
}
