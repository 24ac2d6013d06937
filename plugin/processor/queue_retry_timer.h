#pragma once
// Moves the bytes that a burst of connection messages spilled into the controller-to-DSP queue's
// overflow on into its ring as the audio thread frees room, on a GUI-thread timer: without it they
// would wait for the controller's next message, which may never come.

#include "platform/timer_manager.h"

class interThreadQue;

class QueueRetryTimer final : private TimerClient
{
public:
    explicit QueueRetryTimer(interThreadQue& queue) : queue_(queue) {}
    ~QueueRetryTimer() override { LeaveAllTimers(); }

    // After the writer wrote: ticks while spilled bytes wait. [writer, GUI lock held]
    void AfterWrite();

    static constexpr int32_t kPeriodMs = 10;

private:
    // Moves spilled bytes on; stops ticking once none are left. [GUI lock held]
    bool OnTimer() override;

    interThreadQue& queue_;
};
