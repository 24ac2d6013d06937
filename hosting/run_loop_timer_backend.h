#pragma once
// The timer backend of a host that offers a run loop (IRunLoop, from the host context or the plug
// frame): each backend timer is a timer handler registered with the run loop, ticking on the
// host's UI thread.

#include "platform/timer_manager.h"
#include "vst/run_loop.h"

#include <cstdint>
#include <utility>
#include <vector>

class RunLoopTimerBackend final : public TimerBackend
{
public:
    // Holds a reference to `runLoop`.
    explicit RunLoopTimerBackend(vst3::IRunLoop* runLoop);
    // Unregisters every timer it still runs.
    ~RunLoopTimerBackend() override;

    // [UI thread]
    void StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs) override;
    void KillTimer(uint64_t id) override;
    bool OnHostRunLoop() const override { return true; }

private:
    class Handler;

    vst3::Ptr<vst3::IRunLoop> runLoop_;
    std::vector<std::pair<uint64_t, vst3::Ptr<Handler>>> handlers_;
};
