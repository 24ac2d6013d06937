#include "plugin/vst2/parameter_change_transfer.h"

#include "vst/host_process_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

std::vector<ParameterChangeTransfer::Change> takeAll(ParameterChangeTransfer& transfer)
{
    std::vector<ParameterChangeTransfer::Change> taken;
    transfer.takeChanges([&](const ParameterChangeTransfer::Change& change) { taken.push_back(change); });
    return taken;
}

// Any number of writes between two readings, far more than a ring of ten per parameter held: each
// parameter's last value arrives, once; an id without a slot is refused.
TEST(ParameterChangeTransfer, EachParametersLastValueArrivesOnceHoweverManyWereWritten)
{
    ParameterChangeTransfer transfer;
    transfer.resize({7, 3, 9999, 3});
    for (int i = 1; i <= 1000; ++i)
    {
        ASSERT_TRUE(transfer.addChange(7, i / 1000.0));
        ASSERT_TRUE(transfer.addChange(3, 1.0 - i / 1000.0));
    }
    EXPECT_FALSE(transfer.addChange(4, 0.5)) << "no parameter of the list";
    EXPECT_EQ(transfer.claimed(), 2000u);
    const auto taken = takeAll(transfer);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].id, 3u);
    EXPECT_EQ(taken[0].value, 0.0);
    EXPECT_EQ(taken[1].id, 7u);
    EXPECT_EQ(taken[1].value, 1.0);
    EXPECT_EQ(transfer.taken(), 2000u);
    EXPECT_TRUE(takeAll(transfer).empty()) << "each once";
    // The same value written again is a change again.
    transfer.addChange(7, 1.0);
    ASSERT_EQ(takeAll(transfer).size(), 1u);
}

TEST(ParameterChangeTransfer, MovesChangesIntoAParameterListAtTheBlocksStart)
{
    ParameterChangeTransfer transfer;
    transfer.resize({7, 8});
    transfer.addChange(7, 0.25);
    transfer.addChange(7, 0.5);
    transfer.addChange(8, 0.125);
    vst3::ParameterChanges changes(4, 4);
    transfer.transferChangesTo(changes);
    ASSERT_EQ(changes.getParameterCount(), 2);
    vst3::IParamValueQueue* queue = changes.getParameterData(0);
    ASSERT_EQ(queue->getParameterId(), 7u);
    ASSERT_EQ(queue->getPointCount(), 1);
    vst3::int32 offset = -1;
    double value = 0.0;
    queue->getPoint(0, offset, value);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.5);
}

TEST(ParameterChangeTransfer, RemovedChangesAreNotReadButLaterOnesAre)
{
    ParameterChangeTransfer transfer;
    transfer.resize({1, 2, 3});
    transfer.addChange(1, 0.1);
    transfer.addChange(2, 0.2);
    transfer.removeChanges();
    transfer.addChange(2, 0.25);
    transfer.addChange(3, 0.3);
    const auto taken = takeAll(transfer);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].id, 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(taken[0].value), 0.25f);
    EXPECT_EQ(taken[1].id, 3u);
    EXPECT_EQ(transfer.taken(), transfer.claimed()) << "removed changes count as read";
}

// The writer's thread empties the transfer while the reader takes changes on its own thread (a chunk
// restored while the audio thread or the timer reads). The reader must never get a value it already
// had, or one older than it had: each value is the count of changes written so far, so a stale
// replay shows as a value that does not grow.
TEST(ParameterChangeTransfer, RemovingFromTheWriterNeverReplaysStaleChangesToTheReader)
{
    ParameterChangeTransfer transfer;
    transfer.resize({1});
    std::atomic<bool> writing{true};
    std::atomic<int64_t> taken{0};
    int64_t replays = 0;
    std::thread reader(
        [&]
        {
            double last = 0.0;
            const auto take = [&](const ParameterChangeTransfer::Change& change)
            {
                if (change.value <= last)
                    ++replays;
                last = change.value;
                taken.fetch_add(1, std::memory_order_release);
            };
            while (writing.load(std::memory_order_acquire))
            {
                transfer.takeChanges(take);
            }
            transfer.takeChanges(take);
        });
    double written = 0.0;
    for (int32_t round = 0; round < 20000; ++round)
    {
        const int64_t before = taken.load(std::memory_order_acquire);
        for (int32_t i = 0; i < 8; ++i)
        {
            written += 1.0; // whole numbers up to 160000 are exact in a float
            transfer.addChange(1, written);
        }
        // Empty the transfer while the reader is in the middle of taking this round's changes. The
        // wait spins for a bounded time and never yields: on a crowded machine a yield can give away
        // a whole time slice, and a round then costs milliseconds.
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

// The host's thread and the editor's both write while the audio thread reads, with no pause: each
// writer's values arrive in its order, each at most once, none torn (its value is its writer's), and
// the last value of each arrives, whatever the threads' timing.
TEST(ParameterChangeTransfer, SeveralWritersReachOneReaderInTheirOrderWithTheirLastValues)
{
    constexpr int32_t kWriters = 3;
    constexpr int32_t kChanges = 20000;
    ParameterChangeTransfer transfer;
    transfer.resize({0, 1, 2});
    std::atomic<int32_t> finished{0};
    std::vector<std::thread> writers;
    for (int32_t w = 0; w < kWriters; ++w)
    {
        writers.emplace_back(
            [&transfer, &finished, w]
            {
                for (int32_t i = 1; i <= kChanges; ++i)
                {
                    EXPECT_TRUE(transfer.addChange(static_cast<vst3::ParamID>(w), w * 1.0e5 + i));
                }
                finished.fetch_add(1, std::memory_order_release);
            });
    }
    double last[kWriters] = {};
    int64_t faults = 0;
    const auto take = [&](const ParameterChangeTransfer::Change& change)
    {
        const auto w = static_cast<int32_t>(change.id);
        if (w < 0 || w >= kWriters || change.value <= last[w] || change.value > w * 1.0e5 + kChanges ||
            change.value <= w * 1.0e5)
            ++faults;
        else
            last[w] = change.value;
    };
    while (finished.load(std::memory_order_acquire) < kWriters)
    {
        transfer.takeChanges(take);
    }
    for (std::thread& writer : writers)
        writer.join();
    transfer.takeChanges(take);
    EXPECT_EQ(faults, 0);
    for (int32_t w = 0; w < kWriters; ++w)
        EXPECT_EQ(last[w], w * 1.0e5 + kChanges) << "writer " << w;
}

TEST(ParameterChangeTransfer, UnsizedTransferTakesNothing)
{
    ParameterChangeTransfer transfer;
    EXPECT_FALSE(transfer.addChange(1, 0.0));
    EXPECT_TRUE(takeAll(transfer).empty());
}

} // namespace
