#include "platform/timer_thread_backend.h"

#include <algorithm>

TimerThreadBackend::~TimerThreadBackend()
{
    filing_.Leave();
    Stop();
}

void TimerThreadBackend::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        timers_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TimerThreadBackend::StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs)
{
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    const std::chrono::milliseconds period(std::max<int32_t>(1, periodMs));
    timers_.push_back({id, &manager, period, Clock::now() + period});
    if (running_)
    {
        wake_.notify_all();
        return;
    }
    // A thread that ended by itself has left Run (it set running_ false under this lock and holds
    // nothing else), so joining it here is quick.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = platform::OwnThread([this] { Run(); });
}

void TimerThreadBackend::KillTimer(uint64_t id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [&](const Timer& t) { return t.id == id; });
    wake_.notify_all();
}

void TimerThreadBackend::Run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_ && !timers_.empty())
    {
        const auto next = std::min_element(timers_.begin(), timers_.end(),
                                           [](const Timer& a, const Timer& b) { return a.due < b.due; });
        const Clock::time_point now = Clock::now();
        if (now < next->due)
        {
            // A copy: the wait reads its deadline again on waking, and the list may have grown (and
            // moved) meanwhile.
            const Clock::time_point due = next->due;
            wake_.wait_until(lock, due);
            continue; // the list may have changed
        }
        // Ticks missed during a long tick are not repeated to catch up.
        next->due += next->period;
        if (next->due <= now)
            next->due = now + next->period;
        const uint64_t id = next->id;
        TimerManager* manager = next->manager;
        lock.unlock();
        manager->TimerProc(id);
        lock.lock();
    }
    running_ = false;
}
