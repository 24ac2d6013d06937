/*
 * Wraps a POSIX descriptor opened read-only and keeps the errno of its last failure, which
 * failure() turns into text. read() continues from the descriptor's own position, which seek()
 * moves, while readAt() uses pread at an explicit offset and leaves that position alone.
 * regularFileState() reports device, inode, size and modification time only for a regular file. A
 * descriptor that failed to open stays negative, and every later call then answers failure.
 */
#include "platform/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform
{

ReadableFile::ReadableFile(const std::string& path)
    : handle_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) // a named pipe must not block
{
    // errno is read right after open, before another call can change it; on success error_ keeps
    // 0.
    if (handle_ < 0)
        error_ = static_cast<uint32_t>(errno);
}

std::string ReadableFile::failure() const
{
    // 0 means no failure was recorded and gives an empty string rather than the message for errno
    // 0.
    return error_ == 0 ? std::string() : std::generic_category().message(static_cast<int>(error_));
}

ReadableFile::~ReadableFile()
{
    if (handle_ >= 0)
        close(static_cast<int>(handle_));
}

std::optional<FileState> ReadableFile::regularFileState() const
{
    struct stat info
    {
    };
    // A directory, pipe or device answers nullopt, as does a negative size.
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < 0)
        return std::nullopt;
    // The modification time becomes one nanosecond count: 3 s and 500 ns give 3000000500.
    return FileState{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<int64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

int64_t ReadableFile::read(void* buffer, std::size_t count)
{
    if (handle_ < 0)
        return -1;
    std::size_t done = 0;
    // read may deliver fewer bytes than asked, so it loops; an interrupt retries, a zero means the
    // end, and an error answers -1 even after some bytes arrived.
    while (done < count)
    {
        const ssize_t got =
            ::read(static_cast<int>(handle_), static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error_ = static_cast<uint32_t>(errno);
            return -1;
        }
        if (got == 0)
            break; // the end of the file
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool ReadableFile::seek(int64_t offset)
{
    return handle_ >= 0 && offset >= 0 &&
           ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

int64_t ReadableFile::readAt(uint64_t offset, void* buffer, std::size_t count)
{
    // An offset above INT64_MAX could not be passed as an off_t.
    if (handle_ < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return -1;
    std::size_t done = 0;
    // Stops before offset + done passes INT64_MAX, so the off_t given to pread never turns
    // negative.
    while (done < count && offset + done <= static_cast<uint64_t>(INT64_MAX))
    {
        const ssize_t got = ::pread(static_cast<int>(handle_), static_cast<char*>(buffer) + done,
                                    count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error_ = static_cast<uint32_t>(errno);
            return -1;
        }
        if (got == 0)
            break; // the end of the file
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}

} // namespace platform
