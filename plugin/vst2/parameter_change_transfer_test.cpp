#include "plugin/vst2/parameter_change_transfer.h"

#include "vst/host_process_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

TEST(ParameterChangeTransfer, KeepsOrderDropsWhenFullAndEmptiesOnRemove)
{
    ParameterChangeTransfer transfer;
    transfer.resize(3);
    EXPECT_TRUE(transfer.addChange(1, 0.1, 0));
    EXPECT_TRUE(transfer.addChange(2, 0.2, 4));
    EXPECT_TRUE(transfer.addChange(3, 0.3, 0));
    EXPECT_FALSE(transfer.addChange(4, 0.4, 0)) << "full";

    ParameterChangeTransfer::Change change;
    ASSERT_TRUE(transfer.getNextChange(change));
    EXPECT_EQ(change.id, 1u);
    EXPECT_TRUE(transfer.addChange(5, 0.5, 0)) << "room again";

    transfer.removeChanges();
    EXPECT_FALSE(transfer.getNextChange(change));
}

TEST(ParameterChangeTransfer, MovesChangesIntoAParameterList)
{
    ParameterChangeTransfer transfer;
    transfer.resize(8);
    transfer.addChange(7, 0.25, 3);
    transfer.addChange(7, 0.5, 9);
    vst3::ParameterChanges changes(4, 4);
    transfer.transferChangesTo(changes);
    ASSERT_EQ(changes.getParameterCount(), 1);
    vst3::IParamValueQueue* queue = changes.getParameterData(0);
    ASSERT_EQ(queue->getPointCount(), 2);
    vst3::int32 offset = 0;
    double value = 0.0;
    queue->getPoint(1, offset, value);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(value, 0.5);
}

// The writer's thread empties the ring while the reader takes changes on its own thread (a chunk
// restored while the audio thread or the timer reads). The reader must never get a change it
// already had, or one older than it had: each value is the count of changes written so far, so a
// stale replay shows as a value that does not grow.
TEST(ParameterChangeTransfer, RemovingFromTheWriterNeverReplaysStaleChangesToTheReader)
{
    ParameterChangeTransfer transfer;
    transfer.resize(16);
    std::atomic<bool> writing{true};
    std::atomic<int64_t> taken{0};
    int64_t replays = 0;
    std::thread reader(
        [&]
        {
            double last = 0.0;
            ParameterChangeTransfer::Change change;
            while (writing.load(std::memory_order_acquire) || transfer.getNextChange(change))
            {
                while (transfer.getNextChange(change))
                {
                    if (change.value <= last)
                        ++replays;
                    last = change.value;
                    taken.fetch_add(1, std::memory_order_release);
                }
            }
        });
    double written = 0.0;
    for (int32_t round = 0; round < 20000; ++round)
    {
        const int64_t before = taken.load(std::memory_order_acquire);
        for (int32_t i = 0; i < 8; ++i)
        {
            written += 1.0;
            transfer.addChange(1, written, 0);
        }
        // Empty the ring while the reader is in the middle of taking this round's changes. The wait
        // spins for a bounded time and never yields: on a crowded machine a yield can give away a
        // whole time slice, and a round then costs milliseconds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (taken.load(std::memory_order_acquire) == before && std::chrono::steady_clock::now() < giveUp)
        {
        }
        transfer.removeChanges();
    }
    writing.store(false, std::memory_order_release);
    reader.join();
    EXPECT_EQ(replays, 0);
}

// The host's thread and the editor's both write while the audio thread reads: every change of each
// writer arrives once, in that writer's order, and none is torn (its value matches its id).
TEST(ParameterChangeTransfer, SeveralWritersReachOneReaderWholeAndInTheirOrder)
{
    constexpr int32_t kWriters = 3;
    constexpr int32_t kChanges = 20000;
    ParameterChangeTransfer transfer;
    transfer.resize(64);
    std::atomic<int32_t> finished{0};
    std::vector<std::thread> writers;
    for (int32_t w = 0; w < kWriters; ++w)
    {
        writers.emplace_back(
            [&transfer, &finished, w]
            {
                for (int32_t i = 0; i < kChanges;)
                {
                    if (transfer.addChange(static_cast<vst3::ParamID>(w), w * 1.0e6 + i, i % 7))
                        ++i;
                    else
                        std::this_thread::yield(); // full: the reader makes room
                }
                finished.fetch_add(1, std::memory_order_release);
            });
    }
    int32_t next[kWriters] = {};
    int64_t faults = 0;
    ParameterChangeTransfer::Change change;
    for (;;)
    {
        const bool done = finished.load(std::memory_order_acquire) == kWriters;
        while (transfer.getNextChange(change))
        {
            const auto w = static_cast<int32_t>(change.id);
            if (w < 0 || w >= kWriters || change.value != w * 1.0e6 + next[w] ||
                change.sampleOffset != next[w] % 7)
                ++faults;
            else
                ++next[w];
        }
        if (done)
            break;
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(faults, 0);
    for (int32_t w = 0; w < kWriters; ++w)
        EXPECT_EQ(next[w], kChanges) << "writer " << w;
}

TEST(ParameterChangeTransfer, RemovedChangesAreNotReadButLaterOnesAre)
{
    ParameterChangeTransfer transfer;
    transfer.resize(4);
    transfer.addChange(1, 0.1, 0);
    transfer.addChange(2, 0.2, 0);
    transfer.removeChanges();
    transfer.addChange(3, 0.3, 0);
    ParameterChangeTransfer::Change change;
    ASSERT_TRUE(transfer.getNextChange(change));
    EXPECT_EQ(change.id, 3u);
    EXPECT_FALSE(transfer.getNextChange(change));
}

TEST(ParameterChangeTransfer, UnsizedTransferTakesNothing)
{
    ParameterChangeTransfer transfer;
    EXPECT_FALSE(transfer.addChange(1, 0.0, 0));
}

} // namespace
