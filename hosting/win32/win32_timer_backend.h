#pragma once
// The GUI timers on Windows: each backend timer is a Win32 timer of a message-only window made on
// the UI thread, ticking through that thread's message loop (the host's, or a modal loop of
// Windows' own menus and dialogs). Hosts on Windows offer no run loop; this is the UI thread's.

#include "hosting/win32/win32_window_class.h"

#include "platform/timer_manager.h"

#include <windows.h>

#include <cstdint>
#include <map>

class Win32TimerBackend final : public TimerBackend
{
public:
    // Makes the message-only window on the calling thread, which is the one its ticks come on.
    // [UI thread]
    Win32TimerBackend();
    // Kills its timers and destroys the window. [UI thread]
    ~Win32TimerBackend() override;

    // [UI thread] A timer started from another thread is refused by Windows (it does not tick).
    void StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs) override;
    void KillTimer(uint64_t id) override;
    bool OnHostRunLoop() const override { return true; }

    // The ids of the timers running now, for tests.
    std::map<uint64_t, int32_t> running() const { return running_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    VexaGuiHosting::WindowClassUse class_;
    HWND window_ = nullptr;
    TimerManager* manager_ = nullptr;
    std::map<uint64_t, int32_t> running_; // id, period
};
