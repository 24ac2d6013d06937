/*
 * Implements the module file object over a C stdio stream opened by platform::openCFile. Reads,
 * seeks and size queries of both faces go to that stream, and a reference count starting at one
 * decides when the object is deleted. closeFile closes the stream early and drops one reference,
 * so a counted reference still held elsewhere meets a closed file on which reads, seeks and size
 * queries answer MP_FAIL.
 */
#include "platform/protected_file.h"

#include <limits>
#include <utility>

#include "platform/c_file.h"

ProtectedFile2* ProtectedFile2::openPath(const char* path, const char* mode)
{
    if (path == nullptr)
        return nullptr;
    std::FILE* file = platform::openCFile(path, mode != nullptr ? mode : "rb");
    return file != nullptr ? new ProtectedFile2(file, path) : nullptr;
}

ProtectedFile2::~ProtectedFile2()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

int32_t ProtectedFile2::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_NOSUPPORT;
    // Only the IProtectedFile2 face is answered; the older face is never handed out here.
    if (iid == vexa::IID_IProtectedFile2 || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa::IProtectedFile2*>(this);
        addRef();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t ProtectedFile2::addRef()
{
    return ++references_;
}

int32_t ProtectedFile2::release()
{
    // The destructor closes the stream when it is still open; after delete only a constant is
    // returned.
    if (--references_ > 0)
        return references_;
    delete this;
    return 0;
}

int32_t ProtectedFile2::readBytes(void* buffer, int64_t count, int64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    // A zero count with a null buffer passes and reads nothing.
    if (file_ == nullptr || count < 0 || (buffer == nullptr && count > 0))
        return vexa::MP_FAIL;
    // A short count, as at the end of the file, still answers MP_OK.
    const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), file_);
    if (bytesRead != nullptr)
        *bytesRead = static_cast<int64_t>(n);
    return vexa::MP_OK;
}

int32_t ProtectedFile2::seekTo(int32_t offset, int32_t origin, int64_t* newPosition)
{
    // origin indexes this table, so it is range-checked first: 0 SEEK_SET, 1 SEEK_CUR, 2 SEEK_END.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (file_ == nullptr || origin < 0 || origin > 2)
        return vexa::MP_FAIL;
    if (!platform::seekCFile(file_, offset, kWhence[origin]))
        return vexa::MP_FAIL;
    if (newPosition != nullptr)
        *newPosition = platform::tellCFile(file_);
    return vexa::MP_OK;
}

int32_t ProtectedFile2::fileSize(int64_t* out)
{
    if (file_ == nullptr || out == nullptr)
        return vexa::MP_FAIL;
    // Saves the position, seeks to the end to read its offset, then goes back: after 10 of 100
    // bytes it answers 100 and the position is 10 again.
    const int64_t position = platform::tellCFile(file_);
    if (position < 0 || !platform::seekCFile(file_, 0, SEEK_END))
        return vexa::MP_FAIL;
    const int64_t end = platform::tellCFile(file_);
    // The way back is tried before end is checked, so a failed tell at the end still restores the
    // position.
    if (!platform::seekCFile(file_, position, SEEK_SET) || end < 0)
        return vexa::MP_FAIL;
    *out = end;
    return vexa::MP_OK;
}

int32_t ProtectedFile2::closeFile()
{
    if (file_ != nullptr)
        std::fclose(std::exchange(file_, nullptr));
    // Drops the older face's reference; when it was the last one the object is deleted here and
    // must not be used afterwards.
    release();
    return vexa::MP_OK;
}

int32_t ProtectedFile2::fileSize(int32_t* out)
{
    int64_t size = 0;
    if (out == nullptr)
        return vexa::MP_FAIL;
    // Up to 2147483647 passes; anything larger gives 0 and MP_FAIL.
    if (fileSize(&size) != vexa::MP_OK || size > std::numeric_limits<int32_t>::max())
    {
        *out = 0;
        return vexa::MP_FAIL;
    }
    *out = static_cast<int32_t>(size);
    return vexa::MP_OK;
}

int32_t ProtectedFile2::readBytes(void* buffer, int32_t count)
{
    // The older face gets no count of the bytes read.
    return readBytes(buffer, static_cast<int64_t>(count), nullptr);
}
