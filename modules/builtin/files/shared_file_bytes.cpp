#include "modules/builtin/files/shared_file_bytes.h"

#include "platform/process_wide.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace
{
// What tells one state of a file from another.
struct FileKey
{
    std::string path;
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modifiedSeconds;
    int64_t modifiedNanoseconds;

    bool operator<(const FileKey& other) const
    {
        return std::tie(path, device, inode, size, modifiedSeconds, modifiedNanoseconds) <
               std::tie(other.path, other.device, other.inode, other.size, other.modifiedSeconds,
                        other.modifiedNanoseconds);
    }
};

// The copies in use. The lock is held while a file is read, so that two loads of one file read it
// once; only loading threads take it, never the audio thread.
struct SharedCopies
{
    std::mutex mutex;
    std::map<FileKey, std::weak_ptr<const std::vector<uint8_t>>> files;
};

SharedCopies& sharedCopies()
{
    // Outlives static destruction: a plug-in may be unloaded after its last reader is gone.
    static SharedCopies& copies = platform::keepProcessWide(new SharedCopies);
    return copies;
}

// Reads from `fd` up to `size` bytes.
std::vector<uint8_t> readAll(int fd, size_t size)
{
    std::vector<uint8_t> bytes(size);
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}
} // namespace

SharedFileRead readSharedFile(const std::string& path, int64_t maxBytes)
{
    SharedFileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
    {
        result.tooLarge = S_ISREG(info.st_mode) && info.st_size > maxBytes;
        ::close(fd);
        return result;
    }

    const FileKey key{path,         info.st_dev,         info.st_ino,
                      info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    SharedCopies& copies = sharedCopies();
    std::lock_guard lock(copies.mutex);
    for (auto it = copies.files.begin(); it != copies.files.end();)
        it = it->second.expired() ? copies.files.erase(it) : std::next(it);
    std::weak_ptr<const std::vector<uint8_t>>& entry = copies.files[key];
    result.bytes = entry.lock();
    if (!result.bytes)
    {
        result.bytes =
            std::make_shared<const std::vector<uint8_t>>(readAll(fd, static_cast<size_t>(info.st_size)));
        entry = result.bytes;
    }
    ::close(fd);
    return result;
}
