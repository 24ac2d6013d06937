/*
 * Reads a WAVE header in a forked child so that a stuck sf_open can be killed, while the parent
 * polls the child every 200 microseconds until it exits or the limit passes; opening for reading
 * happens in the caller's own process.
 */
#include "tools/host/wave_file.h"
#include "tools/host/wave_file_system.h"

#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
        // The child reports only through its exit status, and any exit counts as read in time
        // because the parent never looks at that status.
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
            // Reaps the killed child so it does not linger, retrying each wait a signal
            // interrupts.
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

} // namespace host
