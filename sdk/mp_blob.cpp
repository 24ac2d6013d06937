/*
 * Implements MpBlob's deep copy, move and byte comparison. Both copy paths go through assignBytes,
 * so an empty source leaves the copy empty, with size 0 and no storage.
 */
#include "sdk/mp_blob.h"

#include <cstring>
#include <utility>

MpBlob::MpBlob(const MpBlob& other)
{
    // Copying an empty blob passes size 0, which empties this one.
    assignBytes(other.size_, other.bytes_.get());
}

MpBlob& MpBlob::operator=(const MpBlob& other)
{
    if (this != &other)
        assignBytes(other.size_, other.bytes_.get());
    return *this;
}

MpBlob::MpBlob(MpBlob&& other) noexcept
    : size_(std::exchange(other.size_, 0)), bytes_(std::move(other.bytes_))
{
}

MpBlob& MpBlob::operator=(MpBlob&& other) noexcept
{
    size_ = std::exchange(other.size_, 0);
    bytes_ = std::move(other.bytes_);
    return *this;
}

void MpBlob::assignBytes(std::int32_t size, const void* data)
{
    if (size <= 0 || data == nullptr)
    {
        size_ = 0;
        bytes_.reset();
        return;
    }
    // An equal size reuses the buffer: four bytes over four bytes are copied in place with no
    // allocation.
    if (size != size_)
    {
        bytes_ = std::make_unique<std::uint8_t[]>(static_cast<size_t>(size));
        size_ = size;
    }
    std::memcpy(bytes_.get(), data, static_cast<size_t>(size));
}

bool MpBlob::operator==(const MpBlob& other) const
{
    // Sizes are compared first, and size 0 skips memcmp, so two null buffers never reach it.
    return size_ == other.size_ && (size_ == 0 || std::memcmp(bytes_.get(), other.bytes_.get(), size_) == 0);
}
