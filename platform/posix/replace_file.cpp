#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform
{

std::string temporaryPathBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

bool putInPlace(const std::string& temporary, const std::string& path)
{
    // Made with the ordinary mode and umask; a file that is replaced hands on its own mode.
    struct stat existing
    {
    };
    const bool moded =
        ::stat(path.c_str(), &existing) != 0 || ::chmod(temporary.c_str(), existing.st_mode & 07777) == 0;
    if (!moded || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool replaceFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    const std::string temporary = temporaryPathBeside(path);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    bool written = true;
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
    if (!written)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return putInPlace(temporary, path);
}

} // namespace platform
