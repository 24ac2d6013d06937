#include "plugin/preset_files/preset_file_bytes.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace preset_files
{
namespace
{
// Closes the descriptor when it goes out of scope.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
};
} // namespace

std::optional<std::string> readPresetFileBytes(const std::string& path)
{
    const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info
    {
    };
    if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > kMaxPresetFileBytes)
    {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (got < 0)
        {
            return std::nullopt;
        }
        if (got == 0)
        {
            break; // the file shrank meanwhile
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

bool writePresetFileBytes(const std::string& path, std::string_view bytes)
{
    if (path.empty())
    {
        return false;
    }
    // A name of this process's own beside the target, created with the ordinary mode and umask.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const Descriptor file{open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (file.fd < 0)
    {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t put = write(file.fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
        {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    const bool written = done == bytes.size() && fsync(file.fd) == 0;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace preset_files
