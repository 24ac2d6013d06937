#pragma once
// What the checks of both library forms share (platform/library_image.h): fields read
// little-endian from a buffer of known size, ranges tested without overflow, and the phrase of a
// file cut short. Internal to the platform layer. [any thread]

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/library_image.h"

namespace platform::image
{

// Both forms store their fields little-endian, whatever the reading machine.
inline uint64_t little(const uint8_t* at, std::size_t bytes)
{
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(&value, at, bytes); // bytes <= 8: the low bytes of the value
        return value;
    }
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

// Whether `length` bytes at `offset` lie within `size`, without overflow.
inline bool within(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Whether [offset, offset + length) lies within [start, start + size), without overflow.
inline bool inside(uint64_t offset, uint64_t length, uint64_t start, uint64_t size)
{
    return offset >= start && within(offset - start, length, size);
}

inline bool isPowerOfTwo(uint64_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

inline std::string cutShort(const std::string& what, uint64_t offset, uint64_t length, uint64_t fileSize)
{
    return "is cut short: its headers place " + what + " at bytes " + std::to_string(offset) + " to " +
           std::to_string(offset + length) + " of a file of " + std::to_string(fileSize) + " bytes";
}

// Header fields read from a buffer of known size; every read is in range by construction. Its
// bytes are undefined until a read fills them (tables are large, and filled at once).
class Fields
{
public:
    explicit Fields(std::size_t size) : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size)
    {
    }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    uint64_t at(std::size_t offset, std::size_t width) const { return little(bytes_.get() + offset, width); }
    // Fills the buffer from `offset` of the file; an empty buffer reads nothing.
    bool readFrom(const ReadFileBytes& read, uint64_t offset)
    {
        return size_ == 0 || read(offset, bytes_.get(), size_);
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    std::size_t size_;
};

// Fields of one entry inside a buffer that outlives the view.
class FieldView
{
public:
    explicit FieldView(const uint8_t* bytes) : bytes_(bytes) {}
    uint64_t at(std::size_t offset, std::size_t width) const { return little(bytes_ + offset, width); }

private:
    const uint8_t* bytes_;
};

// Each form's check, on a file of `fileSize` bytes.
std::string elfFault(uint64_t fileSize, const ReadFileBytes& read);
std::string peFault(uint64_t fileSize, const ReadFileBytes& read);

} // namespace platform::image
