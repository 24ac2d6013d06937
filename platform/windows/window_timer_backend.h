#pragma once
// A timer backend on the Windows GUI thread: system timers (SetTimer) of a message-only window
// that the thread creating the backend owns. Its ticks arrive through that thread's message loop,
// as a host's GUI thread runs one, so they run on the GUI thread itself.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/timer_manager.h"

namespace platform::windows
{

class WindowTimerBackend final : public TimerBackend
{
public:
    // Creates the window on the calling thread, which must run a message loop for ticks to arrive.
    WindowTimerBackend();
    // Destroys the window; its timers end with it. [the creating thread]
    ~WindowTimerBackend() override;
    WindowTimerBackend(const WindowTimerBackend&) = delete;
    WindowTimerBackend& operator=(const WindowTimerBackend&) = delete;

    // False when the system refused the window: then no timer of this backend ever ticks.
    bool isReady() const { return window_ != nullptr; }

    // From another thread than the creating one the request is posted to the window, since only
    // the window's own thread may set its timers. [any thread]
    void StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs) override;
    void KillTimer(uint64_t id) override;

private:
    friend struct TimerWindowMessages;
    void Tick(uint64_t id);

    void* window_ = nullptr; // HWND
    uint32_t ownerThread_ = 0;
    std::mutex mutex_; // guards managers_; never held while a tick runs
    std::unordered_map<uint64_t, TimerManager*> managers_;
};

} // namespace platform::windows
