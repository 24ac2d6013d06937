#include "tools/host/wave_file.h"
#include "tools/host/wave_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace host
{

// A child process reads the header and is killed when it takes too long.
bool headerReadsWithin(const std::string& path, std::chrono::milliseconds limit)
{
    const pid_t child = fork();
    if (child < 0)
        return true;
    if (child == 0)
    {
        SF_INFO info{};
        _exit(sf_open(path.c_str(), SFM_READ, &info) ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void* openSoundFileForReading(const std::string& path, void* info)
{
    return sf_open(path.c_str(), SFM_READ, static_cast<SF_INFO*>(info));
}

int openForWritingOver(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

int openNewFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

namespace
{
// A path the signal handler removes: filled while `named` is false, then named.
struct InterruptSlot
{
    std::atomic<bool> taken{false};
    std::atomic<bool> named{false};
    char path[4096] = {};
};
InterruptSlot g_interruptSlots[4];

void onInterrupt(int signal)
{
    for (InterruptSlot& slot : g_interruptSlots)
    {
        if (slot.named.load(std::memory_order_acquire))
        {
            ::unlink(slot.path);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
} // namespace

void removeOnInterrupt(const std::string& path)
{
    if (path.empty() || path.size() >= sizeof(InterruptSlot::path))
    {
        return;
    }
    for (InterruptSlot& slot : g_interruptSlots)
    {
        if (!slot.taken.exchange(true, std::memory_order_acquire))
        {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.named.store(true, std::memory_order_release);
            return;
        }
    }
}

void forgetOnInterrupt(const std::string& path)
{
    for (InterruptSlot& slot : g_interruptSlots)
    {
        if (slot.named.load(std::memory_order_acquire) && path == slot.path)
        {
            slot.named.store(false, std::memory_order_release);
            slot.taken.store(false, std::memory_order_release);
            return;
        }
    }
}

void removePartialFilesOnInterrupt()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction action
        {
        };
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
        {
            continue;
        }
        action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

bool closeFile(int fd)
{
    return ::close(fd) == 0;
}

} // namespace host
