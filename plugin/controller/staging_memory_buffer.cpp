/*
 * Appends staged bytes to a fixed buffer allocated once: Write copies a block whole or not at all,
 * and Clear starts over.
 */
#include "plugin/controller/staging_memory_buffer.h"

#include <cstring>

StagingMemoryBuffer::StagingMemoryBuffer() : buffer_(std::make_unique_for_overwrite<uint8_t[]>(kSize)) {}

void StagingMemoryBuffer::Write(int32_t size, const void* bytes)
{
    if (size <= 0 || size > FreeSpace() || !bytes)
    {
        return;
    }
    std::memcpy(buffer_.get() + count_, bytes, static_cast<std::size_t>(size));
    count_ += size;
}
