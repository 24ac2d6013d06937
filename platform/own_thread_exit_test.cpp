// A library's own threads as the library goes, in a process of its own each: a thread waiting for a
// lock the program holds neither keeps the process from exiting (the library's code stays mapped,
// nothing is joined) nor holds an unload longer than its deadline (the finaliser runs under the
// loader's lock, which every other load of the host waits for).

#include "platform/library.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// How a child running `body` ended, waited for `limit` at most: "exit N", "signal N" or "hung".
template <class Body> std::string childEnd(Body body, std::chrono::seconds limit)
{
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(static_cast<unsigned>(limit.count()) + 5);
        body();
        std::_Exit(100);
    }
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (Clock::now() > deadline)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit " + std::to_string(WEXITSTATUS(status));
}

std::string testLibrary()
{
    return platform::ownModuleFolder() + TS_TEST_LIBRARY_NAME;
}

using TakeLock = void (*)(std::mutex*);

TEST(OwnThreadsAsTheLibraryGoes, AnExitWaitsForNoThreadOfTheLibrary)
{
    EXPECT_EQ(childEnd(
                  []
                  {
                      static std::mutex held;
                      held.lock();
                      static platform::Library library(testLibrary());
                      reinterpret_cast<TakeLock>(library.symbol("tsTestLibraryTakeLockOnAThread"))(&held);
                      std::this_thread::sleep_for(std::chrono::milliseconds(100)); // it waits for `held`
                      std::exit(7);
                  },
                  std::chrono::seconds(10)),
              "exit 7");
}

TEST(OwnThreadsAsTheLibraryGoes, AnUnloadWaitsForAThreadUntilItsDeadlineOnly)
{
    EXPECT_EQ(childEnd(
                  []
                  {
                      static std::mutex held;
                      held.lock();
                      {
                          platform::Library library(testLibrary());
                          reinterpret_cast<TakeLock>(library.symbol("tsTestLibraryTakeLockOnAThread"))(&held);
                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      }
                      // The thread still waits, in code that is gone: the process ends before it runs.
                      std::_Exit(0);
                  },
                  std::chrono::seconds(15)),
              "exit 0");
}
} // namespace
