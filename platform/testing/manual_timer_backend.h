#pragma once
// A timer backend driven by hand, for tests: time stands still until Advance moves it, and every
// timer that falls due on the way ticks, in the order of its due times.

#include <cstdint>
#include <vector>

#include "platform/timer_manager.h"

class ManualTimerBackend final : public TimerBackend
{
public:
    void StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs) override;
    void KillTimer(uint64_t id) override;

    // Moves the clock on by `ms`, ticking each timer as often as it falls due meanwhile. Timers
    // started by a tick count from that tick's time.
    void Advance(int64_t ms);
    // Ticks every running timer of `periodMs` once, now (without moving the clock).
    void Fire(int32_t periodMs);

    // The periods of the running timers, in start order (one entry per backend timer).
    std::vector<int32_t> Periods() const;
    int64_t Now() const { return now_; }

private:
    struct Timer
    {
        uint64_t id;
        TimerManager* manager;
        int32_t periodMs;
        int64_t due;
    };
    std::vector<Timer> timers_;
    int64_t now_ = 0;
};
