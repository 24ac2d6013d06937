#pragma once
// Fixed-width integers in a stated byte order, read from and appended to byte strings. The readers
// take an offset that the caller has checked against the size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace preset_files
{
template <class T> T readLittleEndian(std::string_view bytes, std::size_t at)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
    {
        value |= uint64_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    }
    return static_cast<T>(value);
}

template <class T> T readBigEndian(std::string_view bytes, std::size_t at)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
    {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return static_cast<T>(value);
}

template <class T> void appendLittleEndian(std::string& bytes, T value)
{
    const auto bits = static_cast<uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
    {
        bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

template <class T> void appendBigEndian(std::string& bytes, T value)
{
    const auto bits = static_cast<uint64_t>(value);
    for (std::size_t i = sizeof(T); i-- > 0;)
    {
        bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}
} // namespace preset_files
