#include "engine/util/atomic_wait.h"

#ifdef _WIN32
#include "engine/util/address_wait_fallback.h"
#endif

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Many hand-overs, each a wake that must reach a thread about to sleep: a lost one leaves both
// threads asleep for good (the test then never ends).
constexpr uint32_t kHandOvers = 20000;

// Two threads hand a turn back and forth through `waitWhile(word, old)` and `wake(word)`.
template <class WaitWhile, class Wake> uint32_t handTurns(WaitWhile waitWhile, Wake wake)
{
    std::atomic<uint32_t> turn{0}; // even: the main thread's, odd: the other's
    std::thread other(
        [&]
        {
            for (uint32_t i = 1; i < 2 * kHandOvers; i += 2)
            {
                waitWhile(turn, i - 1);
                turn.store(i + 1, std::memory_order_release);
                wake(turn);
            }
        });
    for (uint32_t i = 0; i < 2 * kHandOvers; i += 2)
    {
        turn.store(i + 1, std::memory_order_release);
        wake(turn);
        waitWhile(turn, i + 1);
    }
    other.join();
    return turn.load();
}
} // namespace

TEST(AtomicWait, TwoThreadsHandTurnsBackAndForthWithoutLosingAWake)
{
    EXPECT_EQ(handTurns([](std::atomic<uint32_t>& word, uint32_t old) { atomic_wait::waitWhile(word, old); },
                        [](std::atomic<uint32_t>& word) { atomic_wait::wakeOne(word); }),
              2 * kHandOvers);
}

#ifdef _WIN32
// Windows 8 and later (and Wine) have the system's address wait; the binary finds it as it loads.
TEST(AtomicWait, TheSystemsAddressWaitIsFoundWhereThereIsOne)
{
    EXPECT_TRUE(atomic_wait::detail::usesSystemWait());
}

// The wait Windows 7 gets, driven directly, since this system has the other.
TEST(AtomicWait, TheFallbackWaitLosesNoWake)
{
    const auto waitWhile = [](std::atomic<uint32_t>& word, uint32_t old)
    {
        while (word.load(std::memory_order_acquire) == old)
            atomic_wait::fallback::waitOnAddress(&word, &old, sizeof old, -1);
    };
    EXPECT_EQ(
        handTurns(waitWhile, [](std::atomic<uint32_t>& word) { atomic_wait::fallback::wakeAll(&word); }),
        2 * kHandOvers);
}

// Neither wait below is woken: the first must not sleep, the second must end with its time.
TEST(AtomicWait, TheFallbackWaitReturnsAtOnceOnAChangedWordAndAfterItsTime)
{
    std::atomic<uint64_t> word{5};
    const uint64_t other = 6;
    atomic_wait::fallback::waitOnAddress(&word, &other, sizeof other, -1);
    const uint64_t same = 5;
    atomic_wait::fallback::waitOnAddress(&word, &same, sizeof same, 20);
    EXPECT_EQ(word.load(), 5u);
}
#endif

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
