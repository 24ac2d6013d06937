/*
 * Implements the ring's index arithmetic: every index lies in [0, size_), and byte counts are
 * differences of two indices taken modulo size_. The writer works from its own write_ and the
 * reader's read_; the reader works from published_ and its own read_. Each side therefore sees
 * only what the other has finished.
 */
#include "engine/queue/lock_free_fifo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{

int32_t checkedSize(int32_t size)
{
    // Runs in the initializer of size_, which is declared before buffer_, so a bad size throws
    // before the array is allocated.
    if (size < 2)
        throw std::invalid_argument("lock_free_fifo: a ring needs at least 2 bytes");
    return size;
}

} // namespace

lock_free_fifo::lock_free_fifo(int32_t size)
    : size_(checkedSize(size)), buffer_(new uint8_t[static_cast<std::size_t>(size_)])
{
}

int32_t lock_free_fifo::FreeSpace()
{
    // With size 16, read 3 and write 10 give -7 + 16 - 1 = 8; read equal to write gives 15. The
    // spare byte keeps a full ring from looking empty.
    int32_t free = read_.load(std::memory_order_acquire) - write_;
    if (free <= 0)
        free += size_;
    return free - 1;
}

void lock_free_fifo::Write(int32_t size, const void* bytes)
{
    if (size <= 0 || size > FreeSpace())
        return;
    const auto* src = static_cast<const uint8_t*>(bytes);
    const int32_t first = std::min(size, size_ - write_);
    std::memcpy(buffer_.get() + write_, src, static_cast<std::size_t>(first));
    // The second copy is of zero bytes unless the write wraps.
    std::memcpy(buffer_.get(), src + first, static_cast<std::size_t>(size - first));
    // The reader cannot see these bytes until Send() stores this index into published_.
    write_ = (write_ + size) % size_;
}

void lock_free_fifo::Send()
{
    published_.store(write_, std::memory_order_release);
}

int32_t lock_free_fifo::readable(int32_t published, int32_t read) const
{
    const int32_t n = published - read;
    // With size 16, published 2 and read 12 give -10 + 16 = 6 readable bytes.
    return n < 0 ? n + size_ : n;
}

void lock_free_fifo::Read(int32_t size, void* destination)
{
    if (size <= 0)
        return;
    auto* dst = static_cast<uint8_t*>(destination);
    const int32_t read = read_.load(std::memory_order_relaxed);
    const int32_t n = std::min(size, readable(published_.load(std::memory_order_acquire), read));
    const int32_t first = std::min(n, size_ - read);
    std::memcpy(dst, buffer_.get() + read, static_cast<std::size_t>(first));
    std::memcpy(dst + first, buffer_.get(), static_cast<std::size_t>(n - first));
    std::memset(dst + n, 0, static_cast<std::size_t>(size - n));
    // The release store comes after both copies, so the writer cannot reuse these bytes while they
    // are still being read.
    read_.store((read + n) % size_, std::memory_order_release);
}

bool lock_free_fifo::IsEmpty()
{
    return published_.load(std::memory_order_acquire) == read_.load(std::memory_order_relaxed);
}

int32_t lock_free_fifo::ReadableBytes()
{
    return readable(published_.load(std::memory_order_acquire), read_.load(std::memory_order_relaxed));
}

std::span<const uint8_t> lock_free_fifo::ContiguousReadable()
{
    const int32_t read = read_.load(std::memory_order_relaxed);
    const int32_t published = published_.load(std::memory_order_acquire);
    const int32_t end = published >= read ? published : size_;
    return {buffer_.get() + read, static_cast<std::size_t>(end - read)};
}

void lock_free_fifo::Skip(int32_t size)
{
    if (size <= 0)
        return;
    const int32_t read = read_.load(std::memory_order_relaxed);
    const int32_t n = std::min(size, readable(published_.load(std::memory_order_acquire), read));
    read_.store((read + n) % size_, std::memory_order_release);
}

void lock_free_fifo::Reset()
{
    read_.store(0, std::memory_order_relaxed);
    write_ = 0;
    published_.store(0, std::memory_order_relaxed);
}
