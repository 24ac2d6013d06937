#pragma once
// The DSP-to-controller queue: a lock-free single-producer, single-consumer byte ring (the audio
// thread writes, the processor's message thread reads) that can also be emptied while its reader
// is busy with it.
//
// A rebuild must drop what the old engine left in the queue, but the reader may be reading at that
// very moment, so the rebuilding thread never touches the read position: it asks the reader to
// drop everything written so far (DiscardWritten), and the reader does so before its next read.
// Byte counts since construction tell the reader how far to skip, so a discard that the reader
// sees late never drops bytes written after it.

#include "engine/queue/i_inter_thread_que.h"
#include "engine/queue/lock_free_fifo.h"

#include <atomic>
#include <cstdint>
#include <span>

class DspToGuiQueue final : public InterThreadQueBase
{
public:
    // A ring of `size` >= 2 bytes, holding at most size - 1.
    explicit DspToGuiQueue(int32_t size);

    // [writer]
    int32_t FreeSpace() override { return ring_.FreeSpace(); }
    // A write larger than FreeSpace() is dropped whole.
    void Write(int32_t size, const void* bytes) override;
    void Send() override { ring_.Send(); }
    // Publishes what was written; the reader then drops every byte written so far before it reads
    // again. Until it does, those bytes keep their room in the ring. [writer, while no message is
    // being written: the rebuilding thread]
    void DiscardWritten();
    // Bytes written (and published) are waiting for the reader, discarded ones included. [writer]
    bool HoldsUnreadBytes() { return ring_.FreeSpace() < ring_.Size() - 1; }

    // [reader] A discard takes effect when the reader looks at the queue (IsEmpty, ReadableBytes,
    // ContiguousReadable); Read and Skip consume what the last look showed, so a discard that
    // arrives between a look and its reads never makes them take newer bytes.
    void Read(int32_t size, void* destination) override;
    bool IsEmpty() override;
    int32_t ReadableBytes() override;
    // The readable bytes up to the published position or the end of the ring, whichever comes
    // first; Skip() them once sent.
    std::span<const uint8_t> ContiguousReadable();
    void Skip(int32_t size);

    int32_t Size() const { return ring_.Size(); }

private:
    void ApplyDiscard(); // [reader]

    lock_free_fifo ring_;
    int64_t written_ = 0;                 // the writer's: bytes accepted since construction
    int64_t consumed_ = 0;                // the reader's: bytes read or skipped
    std::atomic<int64_t> discardUpTo_{0}; // written_ at the last discard
};
