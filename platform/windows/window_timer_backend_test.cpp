#include "platform/windows/window_timer_backend.h"

#include "platform/windows/own_module.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Records on which thread each tick arrives.
class RecordingClient : public TimerClient
{
public:
    ~RecordingClient() override { LeaveAllTimers(); }
    bool OnTimer() override
    {
        threads.push_back(GetCurrentThreadId());
        return true;
    }
    std::vector<DWORD> threads;
};

// Runs this thread's messages, as a host's GUI thread does, until `done` or a generous deadline.
template <class Done> bool pumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

// The process-wide manager with its ticks from a message-only window of this thread.
class WindowTimerBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend_->isReady());
        TimerManager::Instance().OfferBackend(backend_);
    }
    void TearDown() override { TimerManager::Instance().WithdrawBackend(backend_.get()); }

    std::shared_ptr<platform::windows::WindowTimerBackend> backend_ =
        std::make_shared<platform::windows::WindowTimerBackend>();
};

TEST_F(WindowTimerBackendTest, TicksArriveOnTheThreadThatRunsItsMessagesAndStopWithTheTimer)
{
    RecordingClient client;
    client.StartTimer(10);
    ASSERT_TRUE(pumpUntil([&] { return client.threads.size() >= 3; }));
    EXPECT_EQ(client.threads, std::vector<DWORD>(client.threads.size(), GetCurrentThreadId()));

    client.StopTimer();
    const std::size_t ticks = client.threads.size();
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(client.threads.size(), ticks);
}

// A client on another thread (a host's set-up call, say) still gets its ticks on the GUI thread.
TEST_F(WindowTimerBackendTest, ATimerStartedFromAnotherThreadTicksOnTheWindowsThread)
{
    RecordingClient client;
    std::thread([&] { client.StartTimer(10); }).join();
    ASSERT_TRUE(pumpUntil([&] { return client.threads.size() >= 2; }));
    EXPECT_EQ(client.threads, std::vector<DWORD>(client.threads.size(), GetCurrentThreadId()));

    // Started and stopped from there before the window saw either: nothing ticks.
    client.StopTimer();
    RecordingClient brief;
    std::thread(
        [&]
        {
            brief.StartTimer(10);
            brief.StopTimer();
        })
        .join();
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(brief.threads.empty());
}

// The window class goes with the last backend, so that a plug-in unloaded from a host leaves no class
// behind that names its procedure (a later window of that class would call into freed code).
TEST(WindowTimerBackendClass, IsRegisteredWhileABackendLivesAndUnregisteredWithTheLast)
{
    const auto registered = []
    {
        WNDCLASSEXW found{};
        found.cbSize = sizeof(found);
        return GetClassInfoExW(platform::windows::ownModuleHandle(), L"TsTimerWindow", &found) != 0;
    };
    {
        auto first = std::make_unique<platform::windows::WindowTimerBackend>();
        auto second = std::make_unique<platform::windows::WindowTimerBackend>();
        ASSERT_TRUE(first->isReady());
        ASSERT_TRUE(second->isReady());
        EXPECT_TRUE(registered());
        first.reset();
        EXPECT_TRUE(registered()) << "the class went while a backend still had its window";
    }
    EXPECT_FALSE(registered());

    // Made again after that, a backend registers the class anew and works.
    auto again = std::make_shared<platform::windows::WindowTimerBackend>();
    EXPECT_TRUE(again->isReady());
    EXPECT_TRUE(registered());
}

} // namespace
