/*
 * Wraps a lock_free_fifo and adds byte counters so a writer can drop unread bytes without touching
 * the read position. Write adds accepted bytes to written_. DiscardWritten publishes and records
 * written_ as the target. ApplyDiscard runs at the start of each reader look and skips from
 * consumed_ up to that target; Read and Skip advance consumed_.
 */
#include "engine/shell/dsp_to_gui_queue.h"

#include <algorithm>
#include <cstring>

DspToGuiQueue::DspToGuiQueue(int32_t size) : ring_(size) {}

void DspToGuiQueue::Write(int32_t size, const void* bytes)
{
    // A write that does not fit is dropped whole and not counted, so written_ keeps matching the
    // bytes actually in the ring.
    if (size <= 0 || size > ring_.FreeSpace())
        return;
    ring_.Write(size, bytes);
    written_ += size;
}

void DspToGuiQueue::DiscardWritten()
{
    ring_.Send();
    // Stored with release after Send, so a reader that acquires the new target also sees every
    // byte it counts.
    discardUpTo_.store(written_, std::memory_order_release);
}

void DspToGuiQueue::ApplyDiscard()
{
    // Bytes published before the discard are readable once the discard is seen (release/acquire).
    const int64_t target = discardUpTo_.load(std::memory_order_acquire);
    // The reader has already consumed up to the target, so there is nothing to skip.
    if (target <= consumed_)
        return;
    // Example: a discard at written_ 12 with consumed_ 4 skips 8 bytes.
    ring_.Skip(static_cast<int32_t>(target - consumed_));
    consumed_ = target;
}

void DspToGuiQueue::Read(int32_t size, void* destination)
{
    // Exactly the bytes counted: more may be published meanwhile.
    const int32_t count = std::max(0, std::min(size, ring_.ReadableBytes()));
    ring_.Read(count, destination);
    if (size > count)
        std::memset(static_cast<uint8_t*>(destination) + count, 0, static_cast<size_t>(size - count));
    consumed_ += count;
}

bool DspToGuiQueue::IsEmpty()
{
    ApplyDiscard();
    return ring_.IsEmpty();
}

int32_t DspToGuiQueue::ReadableBytes()
{
    ApplyDiscard();
    return ring_.ReadableBytes();
}

std::span<const uint8_t> DspToGuiQueue::ContiguousReadable()
{
    ApplyDiscard();
    return ring_.ContiguousReadable();
}

void DspToGuiQueue::Skip(int32_t size)
{
    const int32_t count = std::max(0, std::min(size, ring_.ReadableBytes()));
    ring_.Skip(count);
    consumed_ += count;
}
