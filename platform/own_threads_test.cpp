// The roster of threads a library ends at unload, where the library's finaliser and an owner's own
// destructor meet.

#include "platform/own_threads.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
#if !defined(_WIN32)
// An owner whose thread's stop takes until the test lets it end.
struct SlowlyStoppedOwner
{
    std::atomic<bool> stopping{false};
    std::atomic<bool> mayEnd{false};
    std::atomic<bool> stopped{false};
    platform::OwnThreadFiling filing{[](void* self)
                                     {
                                         auto& owner = *static_cast<SlowlyStoppedOwner*>(self);
                                         owner.stopping = true;
                                         while (!owner.mayEnd)
                                             std::this_thread::yield();
                                         owner.stopped = true;
                                     },
                                     this};
};

// An owner destroyed while the library's finaliser is stopping its thread waits for that stop to
// end: its destructor does not return (and free what the stop still uses) during its own stop. Run
// in a child process: the finaliser ends every filing of the process, and the child ends once its
// owner's stop is seen, before the roster reaches the filings the parent's earlier tests left.
TEST(OwnThreads, AnOwnerLeavingWhileTheFinaliserStopsItWaitsForThatStop)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        auto* owner = new SlowlyStoppedOwner;
        std::thread finaliser([] { platform::endOwnThreads(); });
        finaliser.detach();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!owner->stopping)
        {
            if (std::chrono::steady_clock::now() > until)
                _exit(2);
            std::this_thread::yield();
        }
        std::atomic<bool> left{false};
        std::thread leaving(
            [&]
            {
                owner->filing.Leave();
                left = true;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const bool leftDuringTheStop = left;
        owner->mayEnd = true;
        leaving.join();
        _exit(leftDuringTheStop ? 1 : owner->stopped ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the owner left during its own stop; 2: the finaliser never "
                                         "stopped it; 3: it left before its stop ended";
}
#endif
} // namespace
