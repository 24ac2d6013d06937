#pragma once
// Single-producer, single-consumer byte ring without locks.
//
// The writer owns the write and published indices, the reader owns the read index. Written bytes
// become visible to the reader only when Send() publishes them (release store, matched by the
// reader's acquire load), and the reader hands space back with a release store of its read index.
// A ring of `size` bytes holds at most size - 1. Writing and reading never allocate and copy in at
// most two pieces.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/queue/i_inter_thread_que.h"

class lock_free_fifo final : public InterThreadQueBase
{
public:
    // `size` >= 2 bytes; throws std::invalid_argument otherwise.
    explicit lock_free_fifo(int32_t size);

    // read - write, plus size when that is 0 or less, minus 1. [writer]
    int32_t FreeSpace() override;
    // Copies `size` bytes at the write index, wrapping at the end of the buffer. A write larger than
    // FreeSpace() is dropped whole: it would overwrite bytes the reader has not read. [writer]
    void Write(int32_t size, const void* bytes) override;
    // published = write. [writer]
    void Send() override;

    void Read(int32_t size, void* destination) override; // [reader]
    bool IsEmpty() override;                             // [reader]
    int32_t ReadableBytes() override;                    // [reader]

    // The readable bytes from the read index up to the published index or the end of the buffer,
    // whichever comes first; Skip() them once used. Lets the reader pass bytes on without copying.
    // [reader]
    std::span<const uint8_t> ContiguousReadable();
    // Drops up to `size` readable bytes. [reader]
    void Skip(int32_t size);

    // Empties the ring: read = write = published = 0. Only while neither thread uses the ring.
    void Reset();

    int32_t Size() const { return size_; }

private:
    int32_t readable(int32_t published, int32_t read) const;

    const int32_t size_;
    const std::unique_ptr<uint8_t[]> buffer_;
    alignas(64) std::atomic<int32_t> read_{0}; // the reader's; loaded by the writer
    alignas(64) int32_t write_ = 0;            // the writer's alone
    std::atomic<int32_t> published_{0};        // the writer's; loaded by the reader
};
