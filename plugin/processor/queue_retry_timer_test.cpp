/*
 * Checks that a burst too large for the queue's ring reaches the reader through timer ticks alone,
 * and that the timer stops once the overflow is gone.
 */
#include "plugin/processor/queue_retry_timer.h"

#include "engine/queue/inter_thread_que.h"
#include "platform/testing/manual_timer_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

TEST(QueueRetryTimer, SpilledBytesReachTheReaderWithoutAnotherWrite)
{
    auto pump = std::make_shared<ManualTimerBackend>();
    ManualTimerBackend& timers = *pump;
    // With the manual backend, the test runs timer ticks itself through Advance instead of waiting
    // on a clock.
    TimerManager::Instance().OfferBackend(pump);
    {
        interThreadQue queue(64);
        QueueRetryTimer retry(queue);
        std::vector<uint8_t> burst(200);
        std::iota(burst.begin(), burst.end(), uint8_t{0});
        {
            // The write happens under the GUI lock, as notify does, because the timer's ticks
            // write to the same queue.
            auto lock = TimerManager::Instance().LockGui();
            queue.Write(static_cast<int32_t>(burst.size()), burst.data());
            queue.Send();
            retry.AfterWrite();
        }
        ASSERT_TRUE(queue.HoldsOverflow());
        EXPECT_EQ(timers.Periods(), std::vector<int32_t>{QueueRetryTimer::kPeriodMs});

        // The reader drains what the ring holds; ticks, not writes, bring the rest.
        std::vector<uint8_t> received;
        // Twenty ticks bound the loop, so a timer that stalls fails the comparison below rather
        // than hanging the test.
        for (int tick = 0; tick < 20 && received.size() < burst.size(); ++tick)
        {
            const int32_t readable = queue.ReadableBytes();
            std::vector<uint8_t> part(static_cast<size_t>(readable));
            queue.Read(readable, part.data());
            received.insert(received.end(), part.begin(), part.end());
            timers.Advance(QueueRetryTimer::kPeriodMs);
        }
        EXPECT_EQ(received, burst);
        EXPECT_FALSE(queue.HoldsOverflow());
        EXPECT_TRUE(timers.Periods().empty()) << "the timer stops once nothing waits";
    }
    TimerManager::Instance().WithdrawBackend(&timers);
}
