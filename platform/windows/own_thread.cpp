#include "platform/own_thread.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <system_error>

namespace platform
{
namespace
{
std::atomic<bool> finalising{false};

struct Start
{
    std::unique_ptr<OwnThread::Routine> routine;
    HMODULE module;
};

DWORD WINAPI threadMain(void* argument) noexcept
{
    HMODULE module = nullptr;
    {
        std::unique_ptr<Start> start(static_cast<Start*>(argument));
        module = start->module;
        start->routine->run(); // noexcept here: an exception ends the process, as std::thread's
    }
    // Ends in the system's code, never returning into the library, whose last reference may go
    // with this one.
    FreeLibraryAndExitThread(module, 0);
}
} // namespace

OwnThread::OwnThread(std::unique_ptr<Routine> routine)
{
    // The reference is taken here, before the thread exists, so that no unload can come between
    // the thread's start and its first instruction.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&threadMain),
                            &module))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "own thread");
    auto start = std::make_unique<Start>(Start{std::move(routine), module});
    DWORD id = 0;
    const HANDLE handle = CreateThread(nullptr, 0, &threadMain, start.get(), 0, &id);
    if (handle == nullptr)
    {
        const DWORD error = GetLastError();
        FreeLibrary(module);
        throw std::system_error(static_cast<int>(error), std::system_category(), "own thread");
    }
    start.release(); // the thread's now
    handle_ = handle;
    id_ = id;
}

OwnThread::~OwnThread()
{
    if (joinable())
        std::terminate();
}

OwnThread::OwnThread(OwnThread&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

OwnThread& OwnThread::operator=(OwnThread&& other) noexcept
{
    if (joinable())
        std::terminate();
    handle_ = std::exchange(other.handle_, nullptr);
    id_ = std::exchange(other.id_, 0);
    return *this;
}

void OwnThread::join()
{
    if (!joinable())
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "own thread");
    if (id_ != GetCurrentThreadId() && !finalising.load(std::memory_order_acquire))
        WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
    id_ = 0;
}

void stopWaitingForOwnThreads()
{
    finalising.store(true, std::memory_order_release);
}

} // namespace platform
