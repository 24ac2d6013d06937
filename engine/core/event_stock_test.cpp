// Where an audio master's event records live: its stock holds them in a few allocations, and a
// record freed under another stock, or on another thread, goes back to the stock it came from.
#include "engine/core/testing/allocation_counter.h"
#include "engine/events/event_memory.h"
#ifdef __linux__
#include "engine/events/testing/page_fault_traps.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Takes `count` records from the stock the calling thread has entered and gives them back; the
// allocations that took.
int allocationsTakingRecords(int count)
{
    std::vector<void*> taken(static_cast<size_t>(count));
    startCountingAllocations();
    for (void*& record : taken)
        record = event_memory::allocateEventRecord();
    const int allocations = stopCountingAllocations();
    for (void* record : taken)
        event_memory::freeEventRecord(record);
    return allocations;
}

TEST(EventStockTest, ThousandsOfRecordsTakeAFewAllocations)
{
    event_memory::Stock stock;
    startCountingAllocations();
    stock.Fill(6000, 0);
    const int allocations = stopCountingAllocations();
    EXPECT_LE(allocations, 3);

    stock.Enter();
    EXPECT_EQ(allocationsTakingRecords(6000), 0);
    stock.Leave();
}

#ifdef __linux__
// The records a stock holds free are written as it is filled, in one call to the system for their
// pages rather than a page fault for each.
TEST(EventStockTest, ThousandsOfRecordsAreFilledWithoutAPageFaultForEachPage)
{
    page_fault_traps::Counter traps;
    if (!traps.available())
        GTEST_SKIP() << "this system lets no process count its page faults";
    event_memory::Stock stock;
    // 6,000 records of 48 bytes span about 70 pages.
    EXPECT_LE(traps.during([&] { stock.Fill(6000, 0); }), 4);
}

// While a master is built, its records are taken one after another from a stock that holds none
// free yet: their pages are made resident a few at a time.
TEST(EventStockTest, RecordsTakenWhileBuildingComeWithoutAPageFaultForEachPage)
{
    page_fault_traps::Counter traps;
    if (!traps.available())
        GTEST_SKIP() << "this system lets no process count its page faults";
    event_memory::Stock stock;
    event_memory::Stock::Scope entered(stock);
    // 4,000 records of 48 bytes span about 47 pages.
    std::vector<void*> taken(4000);
    const auto trapped = traps.during(
        [&]
        {
            for (void*& record : taken)
            {
                record = event_memory::allocateEventRecord();
                std::memset(record, 0, event_memory::kEventRecordBytes);
            }
        });
    // A few remain: the chunk's first page, which it shares with the heap's own header, and the
    // pages the heap itself writes.
    EXPECT_LE(trapped, 8);
    for (void* record : taken)
        event_memory::freeEventRecord(record);
}
#endif

// A master whose build sent no long text stocks no long payload blocks; one that did stocks blocks of
// that size for the first block to send it on.
TEST(EventStockTest, AStockHoldsLongPayloadBlocksOfTheSizesItsBuildHeld)
{
    constexpr std::size_t kText = 1000;
    event_memory::Stock stock;
    stock.Enter();
    void* built = event_memory::allocatePayload(kText);
    stock.Leave();
    startCountingAllocations();
    stock.Fill(0, 0);
    const int fillAllocations = stopCountingAllocations();
    EXPECT_LE(fillAllocations, 1); // one block of the text's size, none of the others

    stock.Enter();
    startCountingAllocations();
    void* sentOn = event_memory::allocatePayload(kText);
    const int allocations = stopCountingAllocations();
    event_memory::freePayload(sentOn, kText);
    event_memory::freePayload(built, kText);
    stock.Leave();
    EXPECT_EQ(allocations, 0);
}

TEST(EventStockTest, ARecordFreedUnderAnotherStockGoesBackToItsOwn)
{
    constexpr int kRecords = 100;
    event_memory::Stock home;
    home.Fill(kRecords, 0);
    home.Enter();
    void* record = event_memory::allocateEventRecord();
    home.Leave();
    {
        // The other stock goes before the record's own is used again.
        event_memory::Stock other;
        other.Enter();
        event_memory::freeEventRecord(record);
        other.Leave();
    }
    home.Enter();
    EXPECT_EQ(allocationsTakingRecords(kRecords), 0);
    home.Leave();
}

// One thread plays blocks on the home stock, taking records and handing some to a second thread
// that frees them under a stock of its own, while the first goes on taking and freeing.
TEST(EventStockTest, RecordsFreedOnAnotherThreadReturnWhileTheirStockIsInUse)
{
    constexpr int kRecords = 512;
    constexpr int kHandedOver = 20000;
    event_memory::Stock home;
    home.Fill(kRecords, 0);
    std::vector<std::atomic<void*>> handOver(kHandedOver);
    for (auto& slot : handOver)
        slot.store(nullptr);

    std::thread freer(
        [&]
        {
            event_memory::Stock other;
            other.Enter();
            for (auto& slot : handOver)
            {
                void* record = nullptr;
                while (!(record = slot.load(std::memory_order_acquire)))
                    std::this_thread::yield();
                event_memory::freeEventRecord(record);
            }
            other.Leave();
        });

    home.Enter();
    std::vector<void*> own;
    for (auto& slot : handOver)
    {
        own.push_back(event_memory::allocateEventRecord());
        slot.store(event_memory::allocateEventRecord(), std::memory_order_release);
        if (own.size() == 8)
        {
            for (void* record : own)
                event_memory::freeEventRecord(record);
            own.clear();
        }
    }
    for (void* record : own)
        event_memory::freeEventRecord(record);
    freer.join();
    EXPECT_EQ(allocationsTakingRecords(kRecords), 0);
    home.Leave();
}
} // namespace
