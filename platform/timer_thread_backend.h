#pragma once
// The timer backend used when the host offers no run loop: one thread of our own that sleeps until
// the next timer falls due and ticks it. The thread starts with the first timer and ends by itself
// when the last one is killed; the destructor stops and joins it.
//
// Ticks go through TimerManager::TimerProc, which holds the manager's GUI lock, so they never run
// at the same time as host calls that take that lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/own_thread.h"
#include "platform/own_threads.h"
#include "platform/timer_manager.h"

class TimerThreadBackend final : public TimerBackend
{
public:
    TimerThreadBackend() = default;
    // Stops the thread and joins it. Never from the thread's own ticks.
    ~TimerThreadBackend() override;

    // Ends the thread and joins it; no timer starts it again. Also what the library's finaliser
    // calls (platform/own_threads.h). Never from the thread's own ticks. [any thread]
    void Stop();

    // [any thread, including the timer thread's own ticks]
    void StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs) override;
    void KillTimer(uint64_t id) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        uint64_t id;
        TimerManager* manager;
        std::chrono::milliseconds period;
        Clock::time_point due;
    };

    void Run();

    std::mutex mutex_; // guards everything below; never held while a tick runs
    std::condition_variable wake_;
    std::vector<Timer> timers_;
    platform::OwnThread thread_;
    bool running_ = false;  // the thread is in Run and has not decided to end
    bool stopping_ = false; // Stop asks the thread to end
    platform::OwnThreadFiling filing_{[](void* self) { static_cast<TimerThreadBackend*>(self)->Stop(); },
                                      this};
};
