#pragma once
// Watches one folder (not its subfolders) for changes of file names: files created, deleted or
// renamed, and files written to the end (a file copied in is created first and filled afterwards,
// so a reader woken by its creation alone could find it empty and never hear of it again). Built on
// inotify with an eventfd as the stop event on Linux, on ReadDirectoryChangesW
// with an event object on Windows.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/own_thread.h"
#include "platform/own_threads.h"

namespace platform
{

class FolderWatcher
{
public:
    FolderWatcher() = default;
    ~FolderWatcher(); // stops the watcher
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    enum class StartResult
    {
        kWatching,
        kNoFolder,
        kFailed
    };

    // Starts watching `folder` (a running watcher is stopped first); every change made after Start
    // returns is seen. `callback` runs on the watcher thread, once for each batch of changes that
    // arrive together; what it touches must be safe to use from there. A folder that does not exist
    // (yet) is not an error: kNoFolder, quietly, and the owner may try again later. When the folder
    // cannot be watched for any other reason an error goes to standard error (kFailed). Either way
    // nothing is watched until the next Start. [owner's thread]
    StartResult Start(const std::string& folder, std::function<void()> callback);

    // Signals the stop event and joins the thread: no callback runs after Stop returns. Harmless when
    // nothing runs. [owner's thread, never from the callback]
    void Stop();

private:
    OwnThread thread_;
    intptr_t stopEvent_ = -1; // the system's stop event (descriptor or handle); -1 while none
    // Ends the thread with the library, should a host unload it while the owner lives.
    OwnThreadFiling filing_{[](void* self) { static_cast<FolderWatcher*>(self)->Stop(); }, this};
};

} // namespace platform
