#include "platform/testing/manual_timer_backend.h"

#include <algorithm>

void ManualTimerBackend::StartTimer(TimerManager& manager, std::uint64_t id, std::int32_t periodMs) {
  timers_.push_back({id, &manager, periodMs, now_ + periodMs});
}

void ManualTimerBackend::KillTimer(std::uint64_t id) {
  std::erase_if(timers_, [&](const Timer& t) { return t.id == id; });
}

void ManualTimerBackend::Advance(std::int64_t ms) {
  const std::int64_t end = now_ + ms;
  for (;;) {
    const auto next = std::min_element(timers_.begin(), timers_.end(),
                                       [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (next == timers_.end() || next->due > end) break;
    now_ = next->due;
    next->due += next->periodMs;
    const std::uint64_t id = next->id;
    next->manager->TimerProc(id);  // may start and kill timers
  }
  now_ = end;
}

void ManualTimerBackend::Fire(std::int32_t periodMs) {
  std::vector<std::pair<std::uint64_t, TimerManager*>> due;
  for (const Timer& t : timers_) {
    if (t.periodMs == periodMs) due.emplace_back(t.id, t.manager);
  }
  for (const auto& [id, manager] : due) manager->TimerProc(id);
}

std::vector<std::int32_t> ManualTimerBackend::Periods() const {
  std::vector<std::int32_t> periods;
  for (const Timer& t : timers_) periods.push_back(t.periodMs);
  return periods;
}
