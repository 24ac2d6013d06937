// Memory the engine fills at once is made resident in one call: its whole pages are then written
// without a trap, and what they held stays.
#include "engine/events/record_arena.h"
#include "engine/events/resident_pages.h"
#include "engine/events/slab_pool.h"
#include "engine/events/testing/page_fault_traps.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Pages never touched, of the test's own.
class FreshPages
{
public:
    explicit FreshPages(std::size_t count)
        : bytes_(count * kPage), begin_(static_cast<char*>(mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~FreshPages() { munmap(begin_, bytes_); }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    char* begin() const { return begin_; }

private:
    std::size_t bytes_;
    char* begin_;
};
} // namespace

TEST(ResidentPages, WholePagesOfTheRangeAreWrittenWithoutATrapAndKeepWhatTheyHeld)
{
    page_fault_traps::Counter traps;
    if (!traps.available())
        GTEST_SKIP() << "this system lets no process count its page faults";
    FreshPages memory(8);
    char* const at = memory.begin();
    at[kPage + 5] = 42;
    if (!resident_pages::makeResident(at + 100, 8 * kPage - 200))
        GTEST_SKIP() << "this kernel cannot make pages resident ahead";

    EXPECT_EQ(traps.during(
                  [&]
                  {
                      for (std::size_t page = 1; page < 7; ++page)
                          at[page * kPage + 7] = 1;
                  }),
              0);
    EXPECT_EQ(at[kPage + 5], 42);
    EXPECT_EQ(at[2 * kPage], 0);
    EXPECT_EQ(traps.during([&] { at[0] = at[7 * kPage] = 1; }), 2)
        << "the partial pages at the ends are left";
}

TEST(ResidentPages, ASlabsPagesAreResidentOnceItIsMade)
{
    page_fault_traps::Counter traps;
    if (!traps.available())
        GTEST_SKIP() << "this system lets no process count its page faults";
    FreshPages probe(1);
    if (!resident_pages::makeResident(probe.begin(), kPage))
        GTEST_SKIP() << "this kernel cannot make pages resident ahead";
    constexpr std::size_t kBlockBytes = 544;
    SlabPool pool(32);
    std::vector<void*> blocks;
    for (int i = 0; i < 4000; ++i)
        blocks.push_back(pool.Take(kBlockBytes));

    const auto trapped = traps.during(
        [&]
        {
            for (void* block : blocks)
                static_cast<char*>(block)[kBlockBytes - 1] = 1;
        });
    // At most the partial pages at either end of each slab; each of its whole pages would trap
    // (eight or so to a slab) if they were left to fault.
    EXPECT_LE(trapped, static_cast<int64_t>(2 * pool.SlabsHeld()));
    for (void* block : blocks)
        pool.GiveBack(block);
}

// Every record an arena hands out while its master is built lies in memory already made resident,
// the record that starts on the edge of what is resident too: writing it takes no trap (on the
// audio thread, a trap there would stall a block). Enough records (twice the 32 KiB the arena makes
// resident at a time, over 48-byte records) that one starts on a step's edge wherever the chunk lies.
TEST(ResidentPages, EveryRecordAnArenaHandsOutIsResidentBeforeItIsWritten)
{
    using event_memory::RecordArena;
    page_fault_traps::Counter traps;
    if (!traps.available())
        GTEST_SKIP() << "this system lets no process count its page faults";
    FreshPages probe(1);
    if (!resident_pages::makeResident(probe.begin(), kPage))
        GTEST_SKIP() << "this kernel cannot make pages resident ahead";
    RecordArena arena;
    std::vector<void*> records;
    std::string trapped;
    bool onAnEdge = false;
    for (int i = 0; i < 4096; ++i)
    {
        void* record = arena.TakeUntouched();
        ASSERT_NE(record, nullptr) << i;
        onAnEdge = onAnEdge || reinterpret_cast<uintptr_t>(record) % kPage == 0;
        const int64_t faults = traps.during([&] { std::memset(record, 1, RecordArena::kRecordBytes); });
        if (faults != 0)
            trapped += " " + std::to_string(i) + " (" +
                       std::to_string(reinterpret_cast<uintptr_t>(record) % kPage) + ")";
        records.push_back(record);
    }
    EXPECT_TRUE(onAnEdge) << "no record started on a page's edge: the case is not shown";
    EXPECT_EQ(trapped, "") << "records whose writing trapped (their offset in their page)";
    for (void* record : records)
        arena.Give(record);
}
