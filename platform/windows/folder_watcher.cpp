#include "platform/folder_watcher.h"

#include <windows.h>

#include <future>
#include <utility>

#include "platform/diagnostics.h"
#include "platform/windows/wide_text.h"

namespace platform
{
namespace
{

// Creation, deletion, renaming and writing of files; changes of folder names are not reported.
constexpr DWORD kNameChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

struct Watch
{
    HANDLE folder = nullptr;
    HANDLE changed = nullptr; // the overlapped read's event
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[16384] = {};

    bool arm()
    {
        ResetEvent(changed);
        overlapped = {};
        overlapped.hEvent = changed;
        return ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE, kNameChanges, nullptr, &overlapped,
                                     nullptr) != 0;
    }
};

// Runs on the watcher thread: the read is issued here, since Windows cancels a thread's pending
// reads when that thread ends. `armed` tells Start whether the first one went out.
void watchThread(HANDLE stopEvent, HANDLE folder, const std::function<void()>& callback,
                 std::promise<bool>& armed)
{
    Watch watch{folder, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const bool started = watch.changed != nullptr && watch.arm();
    armed.set_value(started);
    if (started)
    {
        for (;;)
        {
            const HANDLE waits[2] = {stopEvent, watch.changed};
            const DWORD result = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (result == WAIT_OBJECT_0)
                break; // the stop event
            if (result != WAIT_OBJECT_0 + 1)
            {
                printDiagnostic("\n ERROR: Unhandled dwWaitStatus.\n");
                break;
            }
            DWORD bytes = 0;
            // Zero bytes: more changes than the buffer held; changes all the same.
            const bool completed = GetOverlappedResult(folder, &watch.overlapped, &bytes, FALSE) != 0;
            if (completed)
                callback();
            if (!completed || !watch.arm())
            {
                printDiagnostic("\n ERROR: FindNextChangeNotification function failed.\n");
                break;
            }
        }
        CancelIoEx(folder, &watch.overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(folder, &watch.overlapped, &ignored, TRUE); // the buffer is free afterwards
    }
    if (watch.changed != nullptr)
        CloseHandle(watch.changed);
    CloseHandle(folder);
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
    const HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); // manual reset, not signalled
    const HANDLE watched =
        CreateFileW(windows::toWidePath(folder).c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    const DWORD openError = GetLastError();
    if (stopEvent == nullptr || watched == INVALID_HANDLE_VALUE)
    {
        const bool noFolder =
            stopEvent != nullptr && (openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND);
        if (!noFolder)
            printDiagnostic("\n ERROR: FindFirstChangeNotification function failed.\n");
        if (watched != INVALID_HANDLE_VALUE)
            CloseHandle(watched);
        if (stopEvent != nullptr)
            CloseHandle(stopEvent);
        return noFolder ? StartResult::kNoFolder : StartResult::kFailed;
    }
    // The watch is armed before Start returns, so no change made after it is missed.
    std::promise<bool> armed;
    std::future<bool> isArmed = armed.get_future();
    stopEvent_ = reinterpret_cast<intptr_t>(stopEvent);
    thread_ =
        OwnThread([stopEvent, watched, callback = std::move(callback), armed = std::move(armed)]() mutable
                  { watchThread(stopEvent, watched, callback, armed); });
    if (isArmed.get())
        return StartResult::kWatching;
    // A file, say, rather than a folder: the thread has ended by itself.
    thread_.join();
    CloseHandle(reinterpret_cast<HANDLE>(std::exchange(stopEvent_, -1)));
    printDiagnostic("\n ERROR: FindFirstChangeNotification function failed.\n");
    return StartResult::kFailed;
}

void FolderWatcher::Stop()
{
    if (thread_.joinable())
    {
        SetEvent(reinterpret_cast<HANDLE>(stopEvent_));
        thread_.join();
    }
    if (stopEvent_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(stopEvent_, -1)));
}

} // namespace platform
