/*
 * Watches one folder through inotify on a thread of its own and calls back when a file, not a
 * subfolder, is created, deleted, moved or closed after writing. Start arms the watch before
 * starting the thread; an eventfd is the stop signal Stop writes before joining. The thread closes
 * the inotify descriptor itself, Stop closes the eventfd, and Start calls Stop first, so a watcher
 * runs at most one thread.
 */
#include "platform/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/diagnostics.h"

namespace platform
{
namespace
{

// A file closed after writing counts too: one created and then filled is whole only then.
constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

enum class Drain
{
    kNothing,
    kChanged,
    kFailed
};

// Reads every queued event; tells whether any concerns a file name.
Drain drainEvents(int inotify)
{
    // Aligned so events can be copied out; each event is a fixed header followed by len name
    // bytes.
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;)
    {
        const ssize_t n = read(inotify, buffer, sizeof buffer);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // With the descriptor non-blocking, EAGAIN means the queue is empty.
            if (errno == EAGAIN)
                return changed ? Drain::kChanged : Drain::kNothing;
            return Drain::kFailed;
        }
        // A zero-length read counts as failure.
        if (n == 0)
            return Drain::kFailed;
        for (ssize_t offset = 0; offset < n;)
        {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            if ((event.mask & kNameChanges) != 0 && (event.mask & IN_ISDIR) == 0)
                changed = true;
            // Steps past the header and its name bytes to the next event.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

void watchThread(int stopEvent, int inotify, const std::function<void()>& callback)
{
    for (;;)
    {
        pollfd waits[2] = {{stopEvent, POLLIN, 0}, {inotify, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            printDiagnostic("\n ERROR: Unhandled dwWaitStatus.\n");
            break;
        }
        // The stop signal wins even when events wait at the same time, and no callback follows it.
        if (waits[0].revents != 0)
            break; // the stop event
        if ((waits[1].revents & POLLIN) != 0)
        {
            const Drain result = drainEvents(inotify);
            if (result == Drain::kFailed)
            {
                printDiagnostic("\n ERROR: FindNextChangeNotification function failed.\n");
                break;
            }
            // One callback for each batch drained, however many names changed.
            if (result == Drain::kChanged)
                callback();
        }
        else if (waits[1].revents != 0)
        {
            printDiagnostic("\n ERROR: Unhandled dwWaitStatus.\n");
            break;
        }
    }
    close(inotify);
}

} // namespace

FolderWatcher::~FolderWatcher()
{
    filing_.Leave();
    Stop();
}

FolderWatcher::StartResult FolderWatcher::Start(const std::string& folder, std::function<void()> callback)
{
    Stop();
    // The watch is armed before Start returns, so no change made after it is missed.
    const int stopEvent = eventfd(0, EFD_CLOEXEC); // not signalled
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (stopEvent < 0 || inotify < 0 ||
        inotify_add_watch(inotify, folder.c_str(), kNameChanges | IN_ONLYDIR) < 0)
    {
        // errno holds inotify_add_watch's error only when both descriptors opened, so only then
        // does ENOENT count as a missing folder, which goes unreported.
        const bool noFolder = stopEvent >= 0 && inotify >= 0 && errno == ENOENT;
        if (!noFolder)
            printDiagnostic("\n ERROR: FindFirstChangeNotification function failed.\n");
        if (inotify >= 0)
            close(inotify);
        if (stopEvent >= 0)
            close(stopEvent);
        return noFolder ? StartResult::kNoFolder : StartResult::kFailed;
    }
    stopEvent_ = stopEvent;
    // The thread holds its own copies of both descriptors and the callback.
    thread_ = OwnThread([stopEvent, inotify, callback = std::move(callback)]
                        { watchThread(stopEvent, inotify, callback); });
    return StartResult::kWatching;
}

void FolderWatcher::Stop()
{
    if (thread_.joinable())
    {
        const uint64_t one = 1;
        // Writing 8 bytes of 1 signals the eventfd; an interrupted write is retried.
        while (write(static_cast<int>(stopEvent_), &one, sizeof one) < 0 && errno == EINTR)
        {
        }
        thread_.join();
    }
    // exchange leaves -1, so a second Stop, as the destructor's, closes nothing again.
    if (stopEvent_ >= 0)
        close(static_cast<int>(std::exchange(stopEvent_, -1)));
}

} // namespace platform
