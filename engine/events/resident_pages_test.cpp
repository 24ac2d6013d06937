// Memory the engine fills at once is made resident in one call: its whole pages are then written
// without a trap, and what they held stays.
#include "engine/events/resident_pages.h"
#include "engine/events/slab_pool.h"
#include "engine/events/testing/page_fault_traps.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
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
