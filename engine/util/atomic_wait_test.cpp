#include "engine/util/atomic_wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Many hand-overs, each a wake that must reach a thread about to sleep: a lost one leaves both
// threads asleep for good (the test then never ends).
constexpr uint32_t kHandOvers = 20000;
} // namespace

TEST(AtomicWait, TwoThreadsHandTurnsBackAndForthWithoutLosingAWake)
{
    std::atomic<uint32_t> turn{0}; // even: the main thread's, odd: the other's
    std::thread other(
        [&]
        {
            for (uint32_t i = 1; i < 2 * kHandOvers; i += 2)
            {
                atomic_wait::waitWhile(turn, i - 1);
                turn.store(i + 1, std::memory_order_release);
                atomic_wait::wakeOne(turn);
            }
        });
    for (uint32_t i = 0; i < 2 * kHandOvers; i += 2)
    {
        turn.store(i + 1, std::memory_order_release);
        atomic_wait::wakeOne(turn);
        atomic_wait::waitWhile(turn, i + 1);
    }
    other.join();
    EXPECT_EQ(turn.load(), 2 * kHandOvers);
}

TEST(AtomicWait, SemaphoresPassCountsBackAndForth)
{
    atomic_wait::Semaphore ping;
    atomic_wait::Semaphore pong;
    std::thread other(
        [&]
        {
            for (uint32_t i = 0; i < kHandOvers; ++i)
            {
                ping.acquire();
                pong.release();
            }
        });
    for (uint32_t i = 0; i < kHandOvers; ++i)
    {
        ping.release();
        pong.acquire();
    }
    other.join();
}

TEST(AtomicWait, SemaphoreKeepsCountsAndTimesOutWithoutOne)
{
    atomic_wait::Semaphore semaphore;
    EXPECT_FALSE(semaphore.tryAcquireFor(std::chrono::milliseconds(1)));
    semaphore.release();
    semaphore.release();
    EXPECT_TRUE(semaphore.tryAcquireFor(std::chrono::milliseconds(0)));
    semaphore.acquire();
    EXPECT_FALSE(semaphore.tryAcquireFor(std::chrono::milliseconds(0)));
}
