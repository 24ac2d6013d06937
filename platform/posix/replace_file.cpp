#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform
{

bool replaceFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    // A name of this process's own beside the target, created with the ordinary mode and umask;
    // a file that is replaced hands on its own mode.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    struct stat existing
    {
    };
    bool written =
        ::stat(path.c_str(), &existing) != 0 || ::fchmod(descriptor, existing.st_mode & 07777) == 0;
    for (std::size_t done = 0; written && done < bytes.size();)
    {
        const ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        done += put > 0 ? static_cast<std::size_t>(put) : 0;
    }
    written = written && ::fsync(descriptor) == 0;
    written = ::close(descriptor) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
