/*
 * Tests FolderWatcher through a counter of callbacks that a test can wait on, since callbacks
 * arrive on the watcher thread at no fixed time. Each test starts a watcher on a temporary folder,
 * changes the folder and waits for the count to grow. The tests cover creating, renaming and
 * deleting a file, writing after a creation, stopping, restarting, and the results of Start for a
 * missing folder and for a file.
 */
#include "platform/folder_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/testing/temp_folder.h"

namespace
{

using platform::testing_support::TempFolder;
using namespace std::chrono_literals;

// Counts callbacks and lets the test wait for the next one.
class CallbackCounter
{
public:
    std::function<void()> callback()
    {
        // The callback captures this, so the counter must outlive the watcher; each test declares
        // it before the watcher, so the watcher is destroyed and stopped first.
        return [this]
        {
            std::lock_guard lock(mutex_);
            ++count_;
            // Notifying under the lock lets waitBeyond see the new count at once.
            changed_.notify_all();
        };
    }
    // True when the count goes past `seen` before a generous limit (the watcher is asynchronous).
    bool waitBeyond(int seen)
    {
        std::unique_lock lock(mutex_);
        // The predicate is rechecked after each wake-up, so spurious wake-ups and batches that
        // arrived before the wait began are both handled.
        return changed_.wait_for(lock, 10s, [&] { return count_ > seen; });
    }
    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(FolderWatcher, CallsBackOnCreateRenameAndDeleteOfAFile)
{
    TempFolder temp;
    CallbackCounter counter;
    platform::FolderWatcher watcher;
    watcher.Start(temp.path(), counter.callback());

    std::ofstream(temp / "new.xmlpreset") << "x";
    ASSERT_TRUE(counter.waitBeyond(0)) << "create";
    // One change may reach the callback in more than one batch, so each step waits beyond the
    // count read after the last wait, not beyond a fixed number.
    int seen = counter.count();

    std::filesystem::rename(temp / "new.xmlpreset", temp / "renamed.xmlpreset");
    ASSERT_TRUE(counter.waitBeyond(seen)) << "rename";
    seen = counter.count();

    std::filesystem::remove(temp / "renamed.xmlpreset");
    ASSERT_TRUE(counter.waitBeyond(seen)) << "delete";

    watcher.Stop();
}

TEST(FolderWatcher, AFileFilledAfterItsCreationIsReportedAgainOnceWritten)
{
    TempFolder temp;
    CallbackCounter counter;
    platform::FolderWatcher watcher;
    watcher.Start(temp.path(), counter.callback());

    std::ofstream file(temp / "copied.xmlpreset");
    ASSERT_TRUE(counter.waitBeyond(0)) << "create";
    // Without this pause the writes could join the creation's batch and the test would prove
    // nothing about a second report.
    std::this_thread::sleep_for(100ms); // the creation's batch is over before the file is filled
    const int seen = counter.count();
    file << "<Preset/>";
    file.close();
    EXPECT_TRUE(counter.waitBeyond(seen)) << "a reader woken by the creation found the file empty";

    watcher.Stop();
}

TEST(FolderWatcher, NoCallbackRunsAfterStopReturns)
{
    TempFolder temp;
    CallbackCounter counter;
    platform::FolderWatcher watcher;
    watcher.Start(temp.path(), counter.callback());
    std::ofstream(temp / "a") << "x";
    ASSERT_TRUE(counter.waitBeyond(0));
    watcher.Stop();
    // Read after Stop returns: from here on the count must not change, whatever the folder sees.
    const int atStop = counter.count();
    std::ofstream(temp / "b") << "x";
    std::filesystem::remove(temp / "a");
    // Time for any late event to have arrived, had the thread still been running.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counter.count(), atStop);
    watcher.Stop(); // a second stop is harmless
}

TEST(FolderWatcher, CanBeStartedAgainAfterStop)
{
    TempFolder temp;
    CallbackCounter first, second;
    platform::FolderWatcher watcher;
    // Nothing changes in the folder while the first callback is installed, so it must stay at
    // zero.
    watcher.Start(temp.path(), first.callback());
    watcher.Stop();
    watcher.Start(temp.path(), second.callback());
    std::ofstream(temp / "c") << "x";
    EXPECT_TRUE(second.waitBeyond(0));
    EXPECT_EQ(first.count(), 0);
}

TEST(FolderWatcher, AMissingFolderIsQuietButOtherFailuresAreReported)
{
    TempFolder temp;
    std::ofstream(temp / "file") << "x";
    CallbackCounter counter;
    platform::FolderWatcher watcher;
    // One watcher serves both cases, so each Start replaces the result of the one before.
    const struct
    {
        std::string folder;
        platform::FolderWatcher::StartResult result;
        const char* printed;
    } cases[] = {
        {temp / "missing", platform::FolderWatcher::StartResult::kNoFolder, ""},
        {temp / "file", platform::FolderWatcher::StartResult::kFailed,
         "\n ERROR: FindFirstChangeNotification function failed.\n"},
    };
    for (const auto& c : cases)
    {
        // Standard error is captured around each Start to tell a quiet kNoFolder from a reported
        // kFailed.
        testing::internal::CaptureStderr();
        EXPECT_EQ(watcher.Start(c.folder, counter.callback()), c.result) << c.folder;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.folder;
    }
    // Once the folder exists it is watched.
    std::filesystem::create_directory(temp / "missing");
    ASSERT_EQ(watcher.Start(temp / "missing", counter.callback()),
              platform::FolderWatcher::StartResult::kWatching);
    std::ofstream(temp / "missing/a") << "x";
    EXPECT_TRUE(counter.waitBeyond(0));
}

} // namespace
