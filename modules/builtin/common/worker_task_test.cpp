#include "modules/builtin/common/worker_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    return done();
}

// Requests run the routine on another thread; requests made before a run starts are one run, and
// a request made before attaching is kept.
TEST(WorkerTask, RequestsRunTheRoutineOnTheWorker)
{
    std::atomic<int> runs{0};
    std::atomic<bool> otherThread{true};
    const auto caller = std::this_thread::get_id();
    WorkerTask task(
        [&]
        {
            otherThread = otherThread && std::this_thread::get_id() != caller;
            ++runs;
            return 0ms;
        });
    task.Request();
    task.Request();
    task.Attach();
    ASSERT_TRUE(waitFor([&] { return runs == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(runs, 1);
    task.Request();
    ASSERT_TRUE(waitFor([&] { return runs == 2; }));
    EXPECT_TRUE(otherThread);
}

// A routine that asks to run again is run again unasked until it stops asking.
TEST(WorkerTask, RoutinesThatPollRunAgain)
{
    std::atomic<int> runs{0};
    WorkerTask task([&] { return ++runs < 4 ? 5ms : 0ms; });
    task.Attach();
    task.Request();
    ASSERT_TRUE(waitFor([&] { return runs == 4; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runs, 4);
}

// Detaching waits for the run under way, so the routine never outlives what it uses; other tasks
// keep their worker.
TEST(WorkerTask, DetachWaitsForTheRunUnderWay)
{
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    auto slow = std::make_unique<WorkerTask>(
        [&]
        {
            started = true;
            std::this_thread::sleep_for(50ms);
            finished = true;
            return 0ms;
        });
    std::atomic<int> otherRuns{0};
    WorkerTask other(
        [&]
        {
            ++otherRuns;
            return 0ms;
        });
    other.Attach();
    slow->Attach();
    slow->Request();
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    slow.reset();
    EXPECT_TRUE(finished);

    other.Request();
    EXPECT_TRUE(waitFor([&] { return otherRuns == 1; }));
}
} // namespace
