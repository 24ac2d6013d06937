/*
 * Tests sample blocks, LookupTable storage, the shared-table list reached through
 * attachSharedTable and releaseSharedTables, and the ClaimFill/PublishFilled handshake. As used
 * here, attachSharedTable takes an owner address, a name, a key and an entry count, then a flag
 * giving an integer table and a flag that makes the table when missing. A lookup returns a listed
 * table only when owner, name and key all match and it has at least the entries asked for.
 */
#include "engine/core/lookup_table.h"

#include "engine/core/event_processor.h"
#include "engine/core/shared_tables.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/events/samp_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

namespace
{
TEST(SampBlockTest, IsZeroedAlignedAndHasSpareRoomPastTheLastSample)
{
    // 1 and 63 are not multiples of 8 while 96 and 128 are, so the spare room is checked behind
    // both kinds of length.
    for (int32_t count : {1, 63, 96, 128})
    {
        USampBlock block(count);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.samples) % 32, 0u);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(block.samples[i], 0.0f);
        // Vector code may touch 32 bytes past the end; the address sanitizer build checks the room.
        for (int32_t i = count; i < count + 8; ++i)
            block.samples[i] = 1.0f;
    }
}

TEST(LookupTableTest, SetFloatStoresTinyMagnitudesAsZero)
{
    struct Case
    {
        float in;
        float stored;
    };
    ULookup table;
    ASSERT_TRUE(table.Allocate(1));
    // The bounds are strict: ±1e-21 lies inside them and becomes 0, while exactly ±1e-20 is kept
    // as given.
    for (const Case& c : {Case{1e-21f, 0.0f}, Case{-1e-21f, 0.0f}, Case{-1e-20f, -1e-20f},
                          Case{1e-20f, 1e-20f}, Case{0.5f, 0.5f}})
    {
        table.SetFloat(0, c.in);
        EXPECT_EQ(table.GetFloat(0), c.stored) << c.in;
    }
}

TEST(LookupTableTest, AFailedAllocationLeavesNoEntries)
{
    ULookup_Integer table;
    ASSERT_TRUE(table.Allocate(10));
    EXPECT_EQ(table.EntryCount(), 10);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.IntData()) % 32, 0u);
    table.SetInt(9, -7);
    EXPECT_EQ(table.GetInt(9), -7);

    // The old entries are freed either way: none may be counted any more.
    EXPECT_FALSE(table.Allocate(0));
    EXPECT_EQ(table.EntryCount(), 0);
    EXPECT_EQ(table.IntData(), nullptr);
}

TEST(SharedTablesTest, FoundByNameKeyAndOwner)
{
    // Both owners hold 0; only their addresses serve as owners, and the two variables have
    // different ones.
    const int ownerA = 0, ownerB = 0;
    LookupTable* a = attachSharedTable(&ownerA, u"t-owner", 44100, 8, false, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->EntryCount(), 8);
    EXPECT_EQ(a->GetFloat(7), 0.0f);
    EXPECT_FALSE(a->IsFilled());

    EXPECT_EQ(attachSharedTable(&ownerA, u"t-owner", 44100, 8, false, false), a);
    // Another owner, another key or a shorter name (a prefix is no match) finds nothing, and with
    // the last flag false nothing is made.
    EXPECT_EQ(attachSharedTable(&ownerB, u"t-owner", 44100, 8, false, false), nullptr);
    EXPECT_EQ(attachSharedTable(&ownerA, u"t-owner", 48000, 8, false, false), nullptr);
    EXPECT_EQ(attachSharedTable(&ownerA, u"t-owne", 44100, 8, false, false), nullptr);

    LookupTable* b = attachSharedTable(&ownerB, u"t-owner", 44100, 8, true, true);
    EXPECT_NE(b, a);
    EXPECT_NE(dynamic_cast<ULookup_Integer*>(b), nullptr);

    releaseSharedTables(&ownerB);
    EXPECT_EQ(attachSharedTable(&ownerB, u"t-owner", 44100, 8, false, false), nullptr);
    EXPECT_EQ(attachSharedTable(&ownerA, u"t-owner", 44100, 8, false, false), a);
    releaseSharedTables(&ownerA);
}

TEST(SharedTablesTest, ListedTableSmallerThanAskedForIsNotHandedOut)
{
    LookupTable* small = attachSharedTable(nullptr, u"t-count", 7, 16, false, true);
    ASSERT_NE(small, nullptr);
    // The listed table has 16 entries, so requests for 8 or 16 get it, while 17 gets null even
    // with the making flag set: nothing larger replaces it.
    EXPECT_EQ(attachSharedTable(nullptr, u"t-count", 7, 8, false, false), small);
    EXPECT_EQ(attachSharedTable(nullptr, u"t-count", 7, 16, false, true), small);
    EXPECT_EQ(attachSharedTable(nullptr, u"t-count", 7, 17, false, false), nullptr);
    EXPECT_EQ(attachSharedTable(nullptr, u"t-count", 7, 17, false, true), nullptr);
}

TEST(SharedTablesTest, TableWithoutEntriesIsNotListed)
{
    // With 0 entries nothing is made or listed, so the next request with 4 entries makes a fresh
    // table.
    EXPECT_EQ(attachSharedTable(nullptr, u"t-empty", -1, 0, false, true), nullptr);
    LookupTable* made = attachSharedTable(nullptr, u"t-empty", -1, 4, false, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->EntryCount(), 4);
}

TEST(SharedTableRefTest, SecondAttachSharesTheFirstCallersTable)
{
    FakeShellDsp shellA, shellB;
    FakeAudioMaster masterA(&shellA), masterB(&shellB);
    EventProcessor moduleA, moduleB;
    moduleA.audioMaster = &masterA;
    moduleB.audioMaster = &masterB;

    SharedTableRef first, second;
    // The first attach is told to fill, writes the last of its 517 entries and publishes; the
    // second, through another audio master, is told not to fill and reads that value.
    ASSERT_TRUE(first.AttachWaveTable(&moduleA, u"t-wave", 3));
    ASSERT_NE(first.table, nullptr);
    EXPECT_EQ(first.table->EntryCount(), 517);
    EXPECT_EQ(first.key, 3);
    first.table->SetFloat(516, 0.25f);
    first.table->PublishFilled();

    // Wave tables are process-wide: another instance finds the same one, filled.
    EXPECT_FALSE(second.AttachWaveTable(&moduleB, u"t-wave", 3));
    EXPECT_EQ(second.table, first.table);
    EXPECT_EQ(second.table->GetFloat(516), 0.25f);
}

TEST(SharedTableRefTest, FillerThreadDoesNotWaitForItself)
{
    ULookup table;
    ASSERT_TRUE(table.ClaimFill());
    // The second claim on the same thread returns at once instead of waiting on its own fill, yet
    // the table counts as filled only after PublishFilled.
    EXPECT_FALSE(table.ClaimFill());
    EXPECT_FALSE(table.IsFilled());
    table.PublishFilled();
    EXPECT_TRUE(table.IsFilled());
}

float expectedEntry(int round, int i)
{
    return static_cast<float>(std::sin(0.01 * i + round));
}

// Two plug-in instances on two threads attach the same wave table at the same moment. Whoever is
// not told to fill must read only a completely filled table; the thread sanitizer build turns a read
// that overlaps the filling into a failure.
TEST(SharedTableRefTest, TableIsNeverReadBeforeItIsFilled)
{
    constexpr int kRounds = 40;
    int fillers[kRounds] = {};
    int wrongReads[2] = {};

    // Each round's start line, which both threads leave together. Spun on rather than a std::latch,
    // whose MinGW form can lose the wake of the thread that waits.
    std::deque<std::atomic<int>> start;
    // A deque holds the counters because std::atomic cannot be moved, and emplace_back on a deque
    // never relocates the counters already made.
    for (int r = 0; r < kRounds; ++r)
        start.emplace_back(2);

    auto user = [&](int who)
    {
        FakeShellDsp shell;
        FakeAudioMaster master(&shell);
        EventProcessor module;
        module.audioMaster = &master;
        for (int round = 0; round < kRounds; ++round)
        {
            // Each thread counts down, then spins until the other has arrived, so both attach in
            // the same round together.
            start[round].fetch_sub(1, std::memory_order_acq_rel);
            while (start[round].load(std::memory_order_acquire) > 0)
                std::this_thread::yield();
            SharedTableRef ref;
            // Adding the round to 'A' gives each round its own name, so every round races over a
            // new, unfilled table.
            const std::u16string name = u"t-race-" + std::u16string(1, static_cast<char16_t>(u'A' + round));
            if (ref.AttachWaveTable(&module, name, -1))
            {
                // fillers is a plain int array, so the increment goes through the compiler's
                // atomic builtin; exactly one thread per round should reach it.
                __atomic_fetch_add(&fillers[round], 1, __ATOMIC_RELAXED);
                for (int i = 0; i < ref.table->EntryCount(); ++i)
                    ref.table->SetFloat(i, expectedEntry(round, i));
                ref.table->PublishFilled();
                continue;
            }
            for (int i = 0; i < ref.table->EntryCount(); ++i)
            {
                if (ref.table->GetFloat(i) != expectedEntry(round, i))
                {
                    ++wrongReads[who];
                    break;
                }
            }
        }
    };

    std::thread a(user, 0), b(user, 1);
    a.join();
    b.join();

    for (int r = 0; r < kRounds; ++r)
        EXPECT_EQ(fillers[r], 1) << "round " << r;
    EXPECT_EQ(wrongReads[0] + wrongReads[1], 0);
}
} // namespace
