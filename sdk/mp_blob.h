#pragma once
// A value of bytes owned by one pin: the value type of blob pins.

#include <cstdint>
#include <memory>

class MpBlob
{
public:
    MpBlob() = default;
    MpBlob(const MpBlob& other);
    MpBlob& operator=(const MpBlob& other);
    MpBlob(MpBlob&& other) noexcept;
    MpBlob& operator=(MpBlob&& other) noexcept;
    ~MpBlob() = default;

    // Replaces the bytes; the storage is reallocated only when the size changes. A size of 0 or
    // less (or null data) empties the blob.
    void assignBytes(std::int32_t size, const void* data);
    std::int32_t byteCount() const { return size_; }
    const std::uint8_t* bytes() const { return bytes_.get(); } // null when empty

    bool operator==(const MpBlob& other) const;

private:
    std::int32_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};
