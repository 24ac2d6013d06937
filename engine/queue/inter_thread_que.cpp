/*
 * Implements the ring-plus-overflow queue. Writes go straight into the lock-free ring until one
 * does not fit; that write's tail and every later write then go into the writer-owned overflow
 * chain while ringMode_ is false. Each later Write or Send first moves as much of the overflow
 * into the ring as there is room for, publishes it, and returns to direct ring writes once the
 * overflow is drained, so byte order is kept. The reader touches only the ring and the atomic
 * overflow count.
 */
#include "engine/queue/inter_thread_que.h"

#include <algorithm>
#include <stdexcept>

namespace
{

// Runs in the member initializer, so the ring is never built smaller than 16 bytes.
int32_t checkedRingSize(int32_t size)
{
    // The reader needs a whole 12-byte header in the ring at once.
    if (size < 16)
        throw std::invalid_argument("interThreadQue: a ring needs at least 16 bytes");
    return size;
}

} // namespace

interThreadQue::interThreadQue(int32_t ringSize) : ring_(checkedRingSize(ringSize)) {}

int32_t interThreadQue::FreeSpace()
{
    return ring_.FreeSpace();
}

void interThreadQue::Write(int32_t size, const void* bytes)
{
    // Zero or negative sizes write nothing.
    if (size <= 0)
        return;
    if (!ringMode_)
    {
        // The overflow must drain first; writing straight into the ring while older bytes still
        // wait in the overflow would reorder the stream.
        moveOverflowToRing();
        if (!ringMode_)
        {
            spill(size, static_cast<const uint8_t*>(bytes));
            return;
        }
    }
    const int32_t free = ring_.FreeSpace();
    if (size <= free)
    {
        ring_.Write(size, bytes);
        return;
    }
    const auto* src = static_cast<const uint8_t*>(bytes);
    // Whatever fits goes into the ring and is published at once, so the reader can start freeing
    // room. With 10 bytes free and a size of 30, 10 bytes go into the ring and 20 spill.
    ring_.Write(free, src);
    ring_.Send();
    ringMode_ = false;
    spill(size - free, src + free);
}

void interThreadQue::Send()
{
    if (ringMode_)
    {
        ring_.Send();
    }
    else
    {
        moveOverflowToRing();
    }
}

void interThreadQue::spill(int32_t size, const uint8_t* bytes)
{
    overflow_.Write(size, bytes);
    // The release store lets the reader's IsEmpty see spilled bytes without touching the chain.
    overflowBytes_.store(overflow_.ReadableBytes(), std::memory_order_release);
}

void interThreadQue::moveOverflowToRing()
{
    uint8_t chunk[MyLinkedBlockQue::kBlockSize];
    for (;;)
    {
        // Each step is limited by the ring's room, the overflow left and the one-block chunk
        // buffer.
        const int32_t n =
            std::min({ring_.FreeSpace(), overflow_.ReadableBytes(), static_cast<int32_t>(sizeof chunk)});
        if (n <= 0)
            break;
        overflow_.Read(n, chunk);
        ring_.Write(n, chunk);
    }
    // Sending even when nothing moved also publishes earlier ring writes.
    ring_.Send();
    overflowBytes_.store(overflow_.ReadableBytes(), std::memory_order_release);
    // Only a fully drained overflow returns the queue to ring mode; until then every Write appends
    // to the overflow.
    if (overflow_.IsEmpty())
        ringMode_ = true;
}

void interThreadQue::Read(int32_t size, void* destination)
{
    // Read and ReadableBytes see only the ring; spilled bytes become readable once the writer
    // moves them in.
    ring_.Read(size, destination);
}

bool interThreadQue::IsEmpty()
{
    return ring_.IsEmpty() && overflowBytes_.load(std::memory_order_acquire) == 0;
}

int32_t interThreadQue::ReadableBytes()
{
    return ring_.ReadableBytes();
}

void interThreadQue::dropReadable()
{
    // Discards only what is readable now, together with any gathered payload and pending header;
    // bytes still in the overflow arrive later.
    ring_.Skip(ring_.ReadableBytes());
    gather_.Empty();
    pending_ = false;
}

void interThreadQue::Reset()
{
    ring_.Reset();
    overflow_.Empty();
    gather_.Empty();
    overflowBytes_.store(0, std::memory_order_relaxed);
    ringMode_ = true;
    pending_ = false;
}
