#pragma once
// A timer backend driven by hand, for tests: time stands still until Advance moves it, and every
// timer that falls due on the way ticks, in the order of its due times.

#include <cstdint>
#include <vector>

#include "platform/timer_manager.h"

class ManualTimerBackend final : public TimerBackend {
 public:
  void StartTimer(TimerManager& manager, std::uint64_t id, std::int32_t periodMs) override;
  void KillTimer(std::uint64_t id) override;

  // Moves the clock on by `ms`, ticking each timer as often as it falls due meanwhile. Timers
  // started by a tick count from that tick's time.
  void Advance(std::int64_t ms);
  // Ticks every running timer of `periodMs` once, now (without moving the clock).
  void Fire(std::int32_t periodMs);

  // The periods of the running timers, in start order (one entry per backend timer).
  std::vector<std::int32_t> Periods() const;
  std::int64_t Now() const { return now_; }

 private:
  struct Timer {
    std::uint64_t id;
    TimerManager* manager;
    std::int32_t periodMs;
    std::int64_t due;
  };
  std::vector<Timer> timers_;
  std::int64_t now_ = 0;
};
