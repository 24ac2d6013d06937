/*
 * A write that leaves bytes in overflow starts the timer; each tick sends them on, and ticks
 * continue while any overflow remains.
 */
#include "plugin/processor/queue_retry_timer.h"

#include "engine/queue/inter_thread_que.h"

void QueueRetryTimer::AfterWrite()
{
    if (queue_.HoldsOverflow())
        StartTimer(kPeriodMs);
}

bool QueueRetryTimer::OnTimer()
{
    queue_.Send();
    return queue_.HoldsOverflow();
}
