/*
 * Checks that Win32TimerBackend makes one Win32 timer per period shared by its clients. Timers
 * tick only while the calling thread's messages are pumped, and on that thread. Once a timer is
 * removed, its ticks reach no client.
 */
#include "hosting/win32/win32_timer_backend.h"

#include "hosting/win32/win32_test_windows.h"

#include <gtest/gtest.h>

#include <thread>

using namespace win32_testing;

namespace
{
// Counts its ticks and records the thread each one came on, so the test can compare it with its
// own.
class CountingClient final : public TimerClient
{
public:
    bool OnTimer() override
    {
        ++ticks;
        threads.push_back(std::this_thread::get_id());
        return true;
    }
    int ticks = 0;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST(Win32Timers, TickOnTheUiThreadThroughItsMessageLoopOneTimerPerPeriod)
{
    TimerManager manager;
    auto backend = std::make_shared<Win32TimerBackend>();
    manager.OfferBackend(backend);
    CountingClient a, b, c;
    manager.AddClient(&a, 15);
    manager.AddClient(&b, 15);
    manager.AddClient(&c, 35);
    // a and b share 15 ms and c has 35 ms, so two Win32 timers run.
    EXPECT_EQ(backend->running().size(), 2u) << "one Win32 timer per period";
    ASSERT_TRUE(pumpUntil([&] { return a.ticks >= 3 && c.ticks >= 2; }));
    EXPECT_EQ(a.ticks, b.ticks) << "clients of one period tick together";
    for (const auto* client : {&a, &c})
        for (const std::thread::id& thread : client->threads)
            EXPECT_EQ(thread, std::this_thread::get_id());
    manager.RemoveClient(&a);
    manager.RemoveClient(&b);
    // With a and b gone their 15 ms timer is killed, and only c's 35 ms timer remains.
    EXPECT_EQ(backend->running().size(), 1u);
    manager.RemoveClient(&c);
    EXPECT_TRUE(backend->running().empty());
    // A tick already queued when its timer went reaches no client.
    const int before = c.ticks;
    // The condition never holds, so this pumps messages for the full 100 ms, dispatching any
    // WM_TIMER still queued.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(c.ticks, before);
    manager.WithdrawBackend(backend.get());
}

TEST(Win32Timers, WithoutItsMessageLoopNothingTicks)
{
    TimerManager manager;
    auto backend = std::make_shared<Win32TimerBackend>();
    manager.OfferBackend(backend);
    CountingClient a;
    manager.AddClient(&a, 15);
    Sleep(100); // no message dispatched: the host's loop is what runs the ticks
    EXPECT_EQ(a.ticks, 0);
    ASSERT_TRUE(pumpUntil([&] { return a.ticks > 0; }));
    manager.RemoveClient(&a);
    manager.WithdrawBackend(backend.get());
}
