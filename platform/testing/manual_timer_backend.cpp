/*
 * Keeps started timers in a list with their next due time, on a clock that only Advance moves, and
 * calls each timer's manager's TimerProc when it falls due or when Fire names its period.
 */
#include "platform/testing/manual_timer_backend.h"

#include <algorithm>

void ManualTimerBackend::StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs)
{
    timers_.push_back({id, &manager, periodMs, now_ + periodMs});
}

void ManualTimerBackend::KillTimer(uint64_t id)
{
    std::erase_if(timers_, [&](const Timer& t) { return t.id == id; });
}

void ManualTimerBackend::Advance(int64_t ms)
{
    const int64_t end = now_ + ms;
    for (;;)
    {
        // The earliest due timer is searched again on each pass because a tick may add or erase
        // timers, which invalidates any iterator kept across the call. Ties go to the timer
        // started first. For example, a 10 ms timer started at 0 and Advance(25) ticks at 10 and
        // 20, then leaves now_ at 25 and due at 30.
        const auto next = std::min_element(timers_.begin(), timers_.end(),
                                           [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == timers_.end() || next->due > end)
            break;
        now_ = next->due;
        next->due += next->periodMs;
        const uint64_t id = next->id;
        next->manager->TimerProc(id); // may start and kill timers
    }
    now_ = end;
}

void ManualTimerBackend::Fire(int32_t periodMs)
{
    // The due timers are collected before any tick runs because TimerProc may start or kill timers
    // and so change timers_ while it is walked.
    std::vector<std::pair<uint64_t, TimerManager*>> due;
    for (const Timer& t : timers_)
    {
        if (t.periodMs == periodMs)
            due.emplace_back(t.id, t.manager);
    }
    for (const auto& [id, manager] : due)
        manager->TimerProc(id);
}

std::vector<int32_t> ManualTimerBackend::Periods() const
{
    std::vector<int32_t> periods;
    for (const Timer& t : timers_)
        periods.push_back(t.periodMs);
    return periods;
}
