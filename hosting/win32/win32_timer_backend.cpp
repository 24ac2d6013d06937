/*
 * Runs backend timers as Win32 timers on one message-only window. The constructor stores this
 * object in that window's user data. StartTimer and KillTimer keep running_ in step with SetTimer
 * and KillTimer. The window procedure hands each WM_TIMER to the manager last given to StartTimer.
 * running_ also filters the ticks, so a tick whose id has left it reaches no one.
 */
#include "hosting/win32/win32_timer_backend.h"

Win32TimerBackend::Win32TimerBackend() : class_(L"Timers", &Win32TimerBackend::procedure)
{
    if (!class_.registered())
        return;
    window_ = CreateWindowExW(0, class_.name(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              VexaGuiHosting::ownModule(), nullptr);
    if (window_ != nullptr)
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32TimerBackend::~Win32TimerBackend()
{
    if (window_ == nullptr)
        return;
    for (const auto& [id, period] : running_)
        ::KillTimer(window_, static_cast<UINT_PTR>(id));
    // Cleared before the window goes, so a WM_TIMER reaching the procedure meanwhile finds no
    // object to call.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

void Win32TimerBackend::StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs)
{
    // The manager is remembered even when there is no window, and then no timer starts. A period
    // of zero or less is asked for as 1 ms. An id enters running_ only when SetTimer succeeds.
    manager_ = &manager;
    if (window_ == nullptr)
        return;
    // Win32 timer ids are pointer-sized: the manager's ids fit.
    if (SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs > 0 ? periodMs : 1), nullptr) != 0)
        running_[id] = periodMs;
}

void Win32TimerBackend::KillTimer(uint64_t id)
{
    // Only an id this backend recorded reaches KillTimer; an unknown or repeated id does nothing.
    if (running_.erase(id) > 0 && window_ != nullptr)
        ::KillTimer(window_, static_cast<UINT_PTR>(id));
}

LRESULT CALLBACK Win32TimerBackend::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER)
    {
        auto* self = reinterpret_cast<Win32TimerBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // A WM_TIMER already queued when its timer was killed is dropped.
        if (self != nullptr && self->manager_ != nullptr && self->running_.count(wParam) > 0)
            self->manager_->TimerProc(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
