#pragma once
// MemoryStream: an IBStream over a growable byte buffer, for state handed between host and
// plug-in.

#include "vst/stream.h"

#include <string>
#include <string_view>

namespace vst3
{

class MemoryStream : public RefCounted, public IBStream
{
public:
    MemoryStream() = default;
    // A stream holding `bytes`, positioned at the start.
    explicit MemoryStream(std::string_view bytes);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    // Reading past the end delivers what is left and answers kResultOk (0 bytes at the end).
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    // Writing past the end grows the stream; a gap left by a seek is filled with zeros.
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    // Positions before the start are refused with kInvalidArgument.
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int64 position_ = 0;
};

} // namespace vst3
