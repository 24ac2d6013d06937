#include "platform/timer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/testing/manual_timer_backend.h"
#include "platform/timer_thread_backend.h"

namespace
{

using namespace std::chrono_literals;
using Periods = std::vector<int32_t>;

// A client that counts its ticks and runs an optional action in each.
class CountingClient : public TimerClient
{
public:
    bool OnTimer() override
    {
        ++ticks;
        if (action)
            action();
        return keep;
    }
    int ticks = 0;
    bool keep = true;
    std::function<void()> action;
};

// The process-wide manager with its ticks coming from a manual pump.
class TimerManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { TimerManager::Instance().OfferBackend(pump_); }
    // A case whose timers moved to the own timer thread leaves that thread finished but unjoined;
    // it is ended as the plug-in library ends it before being unloaded, so that no case leaves a
    // thread behind for the rest of the program.
    void TearDown() override
    {
        TimerManager::Instance().WithdrawBackend(pump_.get());
        TimerManager::Instance().EndOwnThread();
    }
    ManualTimerBackend& pump() { return *pump_; }
    std::shared_ptr<ManualTimerBackend> pumpHandle() { return pump_; }

private:
    std::shared_ptr<ManualTimerBackend> pump_ = std::make_shared<ManualTimerBackend>();
};

TEST_F(TimerManagerTest, ClientsOfOnePeriodShareOneTimer)
{
    CountingClient a, b, c;
    a.StartTimer(35);
    b.StartTimer(35);
    c.StartTimer(50);
    EXPECT_EQ(pump().Periods(), (Periods{35, 50}));
    pump().Advance(105);
    EXPECT_EQ(a.ticks, 3);
    EXPECT_EQ(b.ticks, 3);
    EXPECT_EQ(c.ticks, 2);
}

TEST_F(TimerManagerTest, ClientRemovedDuringAnotherClientsTickIsNotCalled)
{
    CountingClient a, b;
    a.action = [&] { b.StopTimer(); };
    a.StartTimer(35);
    b.StartTimer(35);
    pump().Fire(35);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 0);
}

TEST_F(TimerManagerTest, DoubleRegistrationTicksOnce)
{
    CountingClient a;
    a.StartTimer(35);
    a.StartTimer(35);
    pump().Fire(35);
    EXPECT_EQ(a.ticks, 1);
    a.StopTimer();
    EXPECT_TRUE(pump().Periods().empty());
}

TEST_F(TimerManagerTest, StopRemovesFromFirstGroupOnlyAndDestructionFromAll)
{
    auto a = std::make_unique<CountingClient>();
    a->StartTimer(35);
    a->StartTimer(50);
    a->StopTimer();
    EXPECT_EQ(pump().Periods(), (Periods{50}));
    a->StartTimer(35);
    a.reset();
    EXPECT_TRUE(pump().Periods().empty());
    EXPECT_TRUE(TimerManager::Instance().RunningPeriods().empty());
}

TEST_F(TimerManagerTest, ClientAnsweringFalseStopsAndCanRegisterAgain)
{
    CountingClient a;
    a.keep = false;
    a.StartTimer(35);
    pump().Advance(100);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_TRUE(pump().Periods().empty()); // the group's timer is gone
    a.keep = true;
    a.StartTimer(35);
    EXPECT_EQ(pump().Periods(), (Periods{35}));
    pump().Advance(35);
    EXPECT_EQ(a.ticks, 2);
}

TEST_F(TimerManagerTest, ReentrantTicksAreDropped)
{
    CountingClient a, b;
    a.action = [&] { pump().Fire(50); }; // e.g. a modal loop pumping the run loop
    a.StartTimer(35);
    b.StartTimer(50);
    pump().Fire(35);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 0);
    pump().Fire(50);
    EXPECT_EQ(b.ticks, 1);
}

// Deletes itself inside its own tick.
class SelfDeletingClient : public TimerClient
{
public:
    bool OnTimer() override
    {
        delete this;
        return true;
    }
};

TEST_F(TimerManagerTest, GroupSurvivesItsLastClientLeavingDuringItsTick)
{
    CountingClient b;
    b.action = [&] { b.StopTimer(); };
    (new SelfDeletingClient)->StartTimer(35);
    b.StartTimer(35);
    pump().Fire(35);
    EXPECT_EQ(b.ticks, 1);
    EXPECT_TRUE(pump().Periods().empty());
    b.StartTimer(35); // a fresh group after the emptied one was removed
    pump().Fire(35);
    EXPECT_EQ(b.ticks, 2);
    b.StopTimer();
}

TEST_F(TimerManagerTest, TimersMoveWhenBackendsChange)
{
    CountingClient a;
    a.StartTimer(35);
    auto second = std::make_shared<ManualTimerBackend>();
    TimerManager::Instance().OfferBackend(second);
    EXPECT_TRUE(pump().Periods().empty());
    EXPECT_EQ(second->Periods(), (Periods{35}));
    second->Advance(35);
    EXPECT_EQ(a.ticks, 1);
    TimerManager::Instance().WithdrawBackend(second.get());
    EXPECT_TRUE(second->Periods().empty());
    EXPECT_EQ(pump().Periods(), (Periods{35}));
    a.StopTimer();
}

// A client whose ticks come from the own timer thread of a private manager.

// A base serves only while no offered backend is left, whenever it was offered, and the own thread
// only when no base is left either.
TEST_F(TimerManagerTest, ABaseBackendServesOnlyWhenNoOfferedBackendIsLeft)
{
    CountingClient a;
    a.StartTimer(35);
    auto base = std::make_shared<ManualTimerBackend>();
    TimerManager::Instance().OfferBaseBackend(base);
    EXPECT_TRUE(base->Periods().empty()) << "the pump offered earlier keeps the timers";
    EXPECT_EQ(pump().Periods(), (Periods{35}));

    auto editor = std::make_shared<ManualTimerBackend>();
    TimerManager::Instance().OfferBackend(editor);
    TimerManager::Instance().WithdrawBackend(editor.get());
    EXPECT_EQ(pump().Periods(), (Periods{35})) << "an offered backend goes back to the one before";

    TimerManager::Instance().WithdrawBackend(&pump());
    EXPECT_EQ(base->Periods(), (Periods{35}));
    base->Advance(35);
    EXPECT_EQ(a.ticks, 1);

    TimerManager::Instance().OfferBackend(editor);
    EXPECT_TRUE(base->Periods().empty());
    TimerManager::Instance().WithdrawBackend(editor.get(), TimerManager::Handover::NoHostRunLoop);
    EXPECT_EQ(base->Periods(), (Periods{35}));

    TimerManager::Instance().WithdrawBackend(base.get());
    EXPECT_TRUE(base->Periods().empty()) << "the own thread takes over";
    TimerManager::Instance().OfferBackend(pumpHandle());
    EXPECT_EQ(pump().Periods(), (Periods{35}));
    a.StopTimer();
}
class ThreadClient : public TimerClient
{
public:
    bool OnTimer() override
    {
        if (inside.exchange(true))
            overlaps = true;
        std::this_thread::sleep_for(1ms);
        inside = false;
        ++ticks;
        return true;
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> overlaps{false};
    std::atomic<int> ticks{0};
};

TEST(TimerThreadBackendTest, TicksNeverOverlapHoldersOfTheGuiLock)
{
    TimerManager manager; // no backend offered: its own thread
    ThreadClient client;
    manager.AddClient(&client, 2);
    bool sawTick = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!sawTick && std::chrono::steady_clock::now() < deadline)
    {
        auto lock = manager.LockGui();
        // Whoever holds the lock keeps ticks out: the client never runs while the lock is held.
        const int before = client.ticks;
        EXPECT_FALSE(client.inside);
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(client.ticks, before);
        lock.unlock();
        std::this_thread::sleep_for(10ms);
        sawTick = client.ticks > 0;
    }
    EXPECT_TRUE(sawTick);
    manager.RemoveClient(&client);
    EXPECT_FALSE(client.overlaps);
}

TEST(TimerThreadBackendTest, ThreadRestartsAfterItsLastTimerWasKilled)
{
    TimerManager manager;
    ThreadClient client;
    for (int round = 0; round < 2; ++round)
    {
        const int before = client.ticks;
        manager.AddClient(&client, 1);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (client.ticks <= before && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(1ms);
        }
        manager.RemoveClient(&client);
        EXPECT_GT(client.ticks, before);
    }
}

// Timers started while the thread waits for the next one grow (and move) the timer list under the
// waiting thread, which must not read its deadline from where the list was.
TEST(TimerThreadBackendTest, TimersStartedWhileTheThreadWaitsDoNotDisturbIt)
{
    TimerManager manager;
    TimerThreadBackend backend;
    backend.StartTimer(manager, 1, 60000);
    std::this_thread::sleep_for(20ms); // the thread now waits for a minute from now
    for (uint64_t id = 2; id <= 64; ++id)
    {
        backend.StartTimer(manager, id, 60000);
        std::this_thread::sleep_for(1ms); // each wakes it
    }
    for (uint64_t id = 1; id <= 64; ++id)
        backend.KillTimer(id);
}

} // namespace
