/*
 * Opens an existing file for reading and wraps its handle, kept as an intptr_t where -1 means not
 * open, together with the last Windows error code in error_. read goes on from the current
 * position and seek sets that position. readAt reads at an absolute offset through OVERLAPPED.
 * Both reads loop in chunks of at most 2^30 bytes until count bytes arrive or the file ends.
 * failure turns error_ into text, and regularFileState reports identity, size and write time for
 * files on a disk only.
 */
#include "platform/readable_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace platform
{
namespace
{
HANDLE handleOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
} // namespace

ReadableFile::ReadableFile(const std::string& path)
{
    // Others may go on reading, writing, renaming or deleting it meanwhile, as on Linux.
    const HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                                     : CreateFileW(windows::toWidePath(path).c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE becomes -1, the class's one value for "not open".
    handle_ = file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
    if (handle_ == -1)
        error_ = path.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
}

std::string ReadableFile::failure() const
{
    // Zero means no failure has been recorded.
    if (error_ == 0)
        return {};
    const std::string said = windows::systemMessage(error_);
    return said.empty() ? "system error " + std::to_string(error_) : said;
}

ReadableFile::~ReadableFile()
{
    if (handle_ != -1)
        CloseHandle(handleOf(handle_));
}

std::optional<FileState> ReadableFile::regularFileState() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    // Refuses a closed handle, anything not on a disk (a pipe or console, say) and a folder.
    if (handle_ == -1 || GetFileType(handleOf(handle_)) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handleOf(handle_), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    // For example, high 1 and low 5 give 4294967301.
    const auto join = [](DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; };
    const uint64_t size = join(info.nFileSizeHigh, info.nFileSizeLow);
    const uint64_t written = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    // A size that int64_t cannot hold fails instead of turning negative.
    if (size > static_cast<uint64_t>(INT64_MAX))
        return std::nullopt;
    // The volume serial and the file index together tell one file on a system from another.
    return FileState{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                     static_cast<int64_t>(size), static_cast<int64_t>(written)};
}

int64_t ReadableFile::read(void* buffer, std::size_t count)
{
    if (handle_ == -1)
        return -1;
    std::size_t done = 0;
    while (done < count)
    {
        // ReadFile takes a DWORD count. A 3 GiB request is made as three 1 GiB reads.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), static_cast<char*>(buffer) + done, ask, &got, nullptr))
        {
            error_ = GetLastError();
            // Bytes already read are lost to the caller: the result is only -1.
            return -1;
        }
        // A short read just loops again. Only zero bytes end the loop, so the result is less than
        // count at the end of the file.
        if (got == 0)
            break; // the end of the file
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool ReadableFile::seek(int64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    // A negative offset is refused before SetFilePointerEx is called.
    return handle_ != -1 && offset >= 0 && SetFilePointerEx(handleOf(handle_), to, nullptr, FILE_BEGIN);
}

int64_t ReadableFile::readAt(uint64_t offset, void* buffer, std::size_t count)
{
    if (handle_ == -1)
        return -1;
    std::size_t done = 0;
    while (done < count)
    {
        const uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), static_cast<char*>(buffer) + done, ask, &got, &where))
        {
            const DWORD error = GetLastError();
            // A positioned read at or past the end reports ERROR_HANDLE_EOF. It counts as the end
            // of the file, and the bytes read so far are returned.
            if (error == ERROR_HANDLE_EOF)
                return static_cast<int64_t>(done);
            error_ = error;
            return -1;
        }
        if (got == 0)
            break; // the end of the file
        done += got;
    }
    return static_cast<int64_t>(done);
}

} // namespace platform
