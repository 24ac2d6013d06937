/*
 * Checks that tables attached with attachSharedFloatTable and attachSharedIntTable are shared by
 * name and key. Two test modules on one fake master attach tables, and the tests compare the
 * returned pointers, count fill calls and read entries back.
 */
#include "modules/builtin/common/shared_table.h"

#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"

#include <gtest/gtest.h>

namespace
{
class SharedTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        first.audioMaster = &master;
        second.audioMaster = &master;
    }

    FakeAudioMaster master;
    TestModule first;
    TestModule second;
};
} // namespace

TEST_F(SharedTableTest, TheFirstUserFillsAndLaterUsersShareTheTable)
{
    int fills = 0;
    auto ramp = [&](int32_t i)
    {
        ++fills;
        return 0.5f * static_cast<float>(i);
    };
    const std::u16string name = u"test ramp table";
    // Same name, and the same key because both modules read one master's rate. The second attach
    // finds the table already filled, so fill runs 8 times in all, not 16.
    LookupTable* a = attachSharedFloatTable(first, name, sampleRateKey(first), 8, ramp);
    LookupTable* b = attachSharedFloatTable(second, name, sampleRateKey(second), 8, ramp);

    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(fills, 8);
    EXPECT_TRUE(a->IsFilled());
    EXPECT_EQ(a->GetFloat(7), 3.5f);
}

TEST_F(SharedTableTest, TheKeySeparatesSampleRates)
{
    const std::u16string name = u"test rate table";
    LookupTable* at48 =
        attachSharedFloatTable(first, name, sampleRateKey(first), 4, [](int32_t) { return 1.0f; });
    // Changing the master's rate changes the key this same module computes, so the same name
    // yields a second table, filled by its own function.
    master.sampleRate = 44100.0f;
    LookupTable* at44 =
        attachSharedFloatTable(first, name, sampleRateKey(first), 4, [](int32_t) { return 2.0f; });
    LookupTable* anyRate = attachSharedFloatTable(first, name, kAnyRateKey, 4, [](int32_t) { return 3.0f; });

    EXPECT_EQ(sampleRateKey(first), 44100);
    EXPECT_NE(at48, at44);
    EXPECT_NE(at44, anyRate);
    EXPECT_EQ(at48->GetFloat(0), 1.0f);
    EXPECT_EQ(at44->GetFloat(0), 2.0f);
    EXPECT_EQ(anyRate->GetFloat(0), 3.0f);
}

TEST_F(SharedTableTest, TinyEntriesAreStoredAsZeroAndIntTablesKeepTheirValues)
{
    // 1e-21 is below the 1e-20 threshold and is stored as 0; −1e-20f is not below it and is kept.
    LookupTable* floats = attachSharedFloatTable(first, u"test tiny table", kAnyRateKey, 2,
                                                 [](int32_t i) { return i == 0 ? 1e-21f : -1e-20f; });
    LookupTable* ints =
        attachSharedIntTable(first, u"test int table", kAnyRateKey, 3, [](int32_t i) { return -7 * i; });
    EXPECT_EQ(floats->GetFloat(0), 0.0f);
    EXPECT_EQ(floats->GetFloat(1), -1e-20f);
    EXPECT_EQ(ints->GetInt(2), -14);
}
