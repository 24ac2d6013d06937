#include "platform/windows/window_timer_backend.h"

#include "platform/windows/own_module.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace platform::windows
{
namespace
{

constexpr UINT kStartTimer = WM_APP + 1; // wParam id, lParam period
constexpr UINT kKillTimer = WM_APP + 2;  // wParam id
constexpr wchar_t kClassName[] = L"TsTimerWindow";

// The backends alive in this module: the first registers the window class, the last unregisters it
// (a class left behind would name this module's procedure after the module is unloaded). Backends
// may be made on more than one thread.
std::mutex classMutex;
int classUsers = 0;

} // namespace

struct TimerWindowMessages
{
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

WindowTimerBackend::WindowTimerBackend() : ownerThread_(GetCurrentThreadId())
{
    const HINSTANCE instance = ownModuleHandle();
    {
        std::lock_guard lock(classMutex);
        if (classUsers++ == 0)
        {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &TimerWindowMessages::proc;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = kClassName;
            RegisterClassExW(&windowClass); // fails harmlessly when the class is registered already
        }
    }
    const HWND window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window != nullptr)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
}

WindowTimerBackend::~WindowTimerBackend()
{
    if (window_ != nullptr)
    {
        SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(window_));
    }
    std::lock_guard lock(classMutex);
    if (--classUsers == 0)
        UnregisterClassW(kClassName, ownModuleHandle());
}

void WindowTimerBackend::StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs)
{
    if (window_ == nullptr)
        return;
    {
        std::lock_guard lock(mutex_);
        managers_[id] = &manager;
    }
    const UINT period = static_cast<UINT>(std::max<int32_t>(USER_TIMER_MINIMUM, periodMs));
    const HWND window = static_cast<HWND>(window_);
    if (GetCurrentThreadId() == ownerThread_)
        SetTimer(window, static_cast<UINT_PTR>(id), period, nullptr);
    else
        PostMessageW(window, kStartTimer, static_cast<WPARAM>(id), static_cast<LPARAM>(period));
}

void WindowTimerBackend::KillTimer(uint64_t id)
{
    if (window_ == nullptr)
        return;
    {
        std::lock_guard lock(mutex_);
        managers_.erase(id);
    }
    const HWND window = static_cast<HWND>(window_);
    if (GetCurrentThreadId() == ownerThread_)
        ::KillTimer(window, static_cast<UINT_PTR>(id));
    else
        PostMessageW(window, kKillTimer, static_cast<WPARAM>(id), 0);
}

void WindowTimerBackend::Tick(uint64_t id)
{
    TimerManager* manager = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = managers_.find(id);
        if (it != managers_.end())
            manager = it->second;
    }
    if (manager != nullptr)
        manager->TimerProc(id); // a tick of a timer killed meanwhile is dropped by the manager
}

LRESULT CALLBACK TimerWindowMessages::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<WindowTimerBackend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr)
    {
        switch (message)
        {
        case WM_TIMER:
            self->Tick(static_cast<uint64_t>(wParam));
            return 0;
        case kStartTimer:
        {
            // A kill posted after this start has not been handled yet; a kill posted before it
            // was handled first and removed the manager, so a stale start is dropped here.
            std::unique_lock lock(self->mutex_);
            const bool wanted = self->managers_.count(static_cast<uint64_t>(wParam)) != 0;
            lock.unlock();
            if (wanted)
                SetTimer(hwnd, static_cast<UINT_PTR>(wParam), static_cast<UINT>(lParam), nullptr);
            return 0;
        }
        case kKillTimer:
            ::KillTimer(hwnd, static_cast<UINT_PTR>(wParam));
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace platform::windows
