#include "platform/own_thread.h"

#include "platform/diagnostics.h"

#include <atomic>
#include <cstdlib>

namespace platform
{
namespace
{
using Clock = std::chrono::steady_clock;

// Clock::time_point::max() while joins wait as long as it takes.
std::atomic<Clock::rep> joinDeadline{Clock::time_point::max().time_since_epoch().count()};

std::atomic<bool> exiting{false};

// Exit handlers run before the libraries' finalisers at process exit; at an unload the finaliser
// runs first, and this handler only after it (the C library runs a library's exit handlers as it
// unloads it).
const bool exitWatched = (std::atexit([] { exiting.store(true, std::memory_order_release); }), true);
} // namespace

void OwnThread::End::reached()
{
    const std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
}

bool OwnThread::End::waitUntil(Clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [this] { return ended; });
}

void OwnThread::join()
{
    const Clock::time_point deadline{Clock::duration(joinDeadline.load(std::memory_order_acquire))};
    if (deadline != Clock::time_point::max() && end_ && !end_->waitUntil(deadline))
    {
        printDiagnostic("a thread of the plug-in library had not ended by its unload's deadline; it is "
                        "left running\n");
        thread_.detach();
        return;
    }
    thread_.join();
}

void boundWaitsForOwnThreads(Clock::time_point deadline)
{
    joinDeadline.store(deadline.time_since_epoch().count(), std::memory_order_release);
}

bool processIsExiting()
{
    return exitWatched && exiting.load(std::memory_order_acquire);
}

} // namespace platform
