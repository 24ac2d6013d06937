/*
 * Implements an IBStream over a std::string with one position shared by reads and writes. Reads
 * and writes copy at the position and advance it. Seek may move past the end, where reads give
 * nothing and a write zero-fills the gap. bytes() exposes the whole content regardless of the
 * position.
 */
#include "vst/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace vst3
{

MemoryStream::MemoryStream(std::string_view bytes) : bytes_(bytes) {}

tresult MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IBStream>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer))
    {
        return kInvalidArgument;
    }
    const int64 size = static_cast<int64>(bytes_.size());
    // The bytes left are clamped to [0, numBytes]. With 10 bytes at position 8, a read of 5 gives
    // 2. Past the end, size minus position is negative, so the read gives 0.
    const int32 n = static_cast<int32>(std::clamp<int64>(size - position_, 0, numBytes));
    if (n > 0)
    {
        std::memcpy(buffer, bytes_.data() + position_, n);
    }
    position_ += n;
    if (numBytesRead)
    {
        *numBytesRead = n;
    }
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer))
    {
        return kInvalidArgument;
    }
    const auto end = static_cast<std::size_t>(position_ + numBytes);
    if (end > bytes_.size())
    {
        bytes_.resize(end, '\0');
    }
    if (numBytes > 0)
    {
        std::memcpy(bytes_.data() + position_, buffer, numBytes);
    }
    position_ += numBytes;
    if (numBytesWritten)
    {
        *numBytesWritten = numBytes;
    }
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    switch (mode)
    {
    case kIBSeekSet:
        break;
    case kIBSeekCur:
        base = position_;
        break;
    case kIBSeekEnd:
        base = static_cast<int64>(bytes_.size());
        break;
    default:
        return kInvalidArgument;
    }
    // Only negative targets are refused; seeking to 20 in a 10-byte stream succeeds.
    if (base + pos < 0)
    {
        return kInvalidArgument;
    }
    position_ = base + pos;
    if (result)
    {
        *result = position_;
    }
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (!pos)
    {
        return kInvalidArgument;
    }
    *pos = position_;
    return kResultOk;
}

} // namespace vst3
