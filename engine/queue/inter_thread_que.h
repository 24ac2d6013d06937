#pragma once
// A ring with an unbounded overflow: the queue that receives connection messages, so a burst
// larger than the ring is never lost.
//
// Writes go to the ring while it has room. A write that does not fit puts what fits into the ring,
// publishes it at once and spills the rest, and every later write, into the writer's overflow
// chain. The writer moves the overflow into the ring as the reader frees room, at each Write() and
// Send(), and returns to the ring once the overflow is empty. The reader only ever reads the ring,
// so the overflow chain never crosses threads.
//
// A writer that may fall silent while the overflow holds bytes calls Send() now and then (cheap
// when nothing spilled); otherwise the spilled bytes wait for its next write.
//
// The reader's side is interThreadQueUser::ServiceQueue (inter_thread_que_user.h), which keeps its
// state (a message header whose payload has not fully arrived, and the gather chain for payloads
// the ring can never hold whole) in this object.

#include <atomic>
#include <cstdint>

#include "engine/queue/i_inter_thread_que.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/my_linked_block_que.h"

class interThreadQue final : public InterThreadQueBase
{
public:
    // A ring of `ringSize` >= 16 bytes; throws std::invalid_argument otherwise.
    explicit interThreadQue(int32_t ringSize);

    // The ring's free space. [writer]
    int32_t FreeSpace() override;
    // Never drops bytes; allocates only when it spills into the overflow chain. [writer]
    void Write(int32_t size, const void* bytes) override;
    // Publishes what was written; moves spilled bytes on. [writer]
    void Send() override;
    // Spilled bytes are waiting to move into the ring. [writer]
    bool HoldsOverflow() const { return !ringMode_; }

    // Reads the ring. [reader]
    void Read(int32_t size, void* destination) override;
    // True when neither the ring nor the overflow holds bytes. [reader]
    bool IsEmpty() override;
    // What the ring can deliver now; spilled bytes count once they have moved into the ring. [reader]
    int32_t ReadableBytes() override;

    // Empties ring and chains, returns to the ring and forgets a pending header. Only while neither
    // thread uses the queue.
    void Reset();

    int32_t RingSize() const { return ring_.Size(); }

private:
    friend class interThreadQueUser;

    void moveOverflowToRing();                      // [writer]
    void spill(int32_t size, const uint8_t* bytes); // [writer]
    void dropReadable();                            // the reader's answer to a corrupt stream [reader]

    lock_free_fifo ring_;

    // The writer's.
    bool ringMode_ = true;
    MyLinkedBlockQue overflow_;
    std::atomic<int32_t> overflowBytes_{0}; // mirrors the overflow's size for IsEmpty()

    // The reader's.
    MyLinkedBlockQue gather_;
    bool pending_ = false;
    int32_t pendingHandle_ = 0;
    int32_t pendingId_ = 0;
    int32_t pendingSize_ = 0;
};
