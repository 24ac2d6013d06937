// Paths reach the system as UTF-16 through the wide functions; libsndfile takes the C runtime's
// descriptors and wide paths there.

#include "tools/host/wave_file_system.h"

#include <windows.h>

#include <fcntl.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <sndfile.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

namespace host
{
namespace
{
std::wstring widePath(const std::string& utf8)
{
    if (utf8.empty())
    {
        return {};
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
    {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    }
    return wide;
}
} // namespace

// Windows makes no copy of a process to read in, so a thread of its own reads the header. One that
// is still stuck when the limit passes is left to spin until the process ends (ts_host then exits
// with its error).
bool headerReadsWithin(const std::string& path, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    try
    {
        std::thread([wide = widePath(path), done] {
            SF_INFO info{};
            if (SNDFILE* file = sf_wchar_open(wide.c_str(), SFM_READ, &info))
            {
                sf_close(file);
            }
            done->store(true, std::memory_order_release);
        }).detach();
    }
    catch (const std::system_error&)
    {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done->load(std::memory_order_acquire))
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void* openSoundFileForReading(const std::string& path, void* info)
{
    return sf_wchar_open(widePath(path).c_str(), SFM_READ, static_cast<SF_INFO*>(info));
}

int openForWritingOver(const std::string& path)
{
    return ::_wopen(widePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool cutTailAtPosition(int fd)
{
    const int64_t end = ::_lseeki64(fd, 0, SEEK_CUR);
    struct _stati64 status
    {
    };
    if (end < 0 || ::_fstati64(fd, &status) != 0)
    {
        return false;
    }
    return (status.st_mode & _S_IFREG) == 0 || status.st_size <= end || ::_chsize_s(fd, end) == 0;
}

bool closeFile(int fd)
{
    return ::_close(fd) == 0;
}

} // namespace host
