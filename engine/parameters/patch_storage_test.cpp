/*
 * Tests the patch storages, using byte helpers where PayloadBuilder assembles payload bytes and
 * PayloadStream reads them back. One parameterised table runs a sequence of SetIfChanged calls
 * against a fixed (4-byte) or variable storage and checks each reported change. A second table
 * feeds malformed payloads to variable reads and checks that the stored value survives and the
 * stream never underruns. Single tests cover the contiguous layout of fixed values, read range
 * handling, buffer reuse, dirty flags and how resizing keeps or spreads values.
 */
#include "patch_storage.h"

#include "testing/byte_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> bytesOf(const PatchValue& value)
{
    // Null data maps to an empty vector, so an entry that never held a buffer compares equal to an
    // empty expectation.
    if (value.data == nullptr)
        return {};
    return std::vector<uint8_t>(value.data, value.data + value.size);
}

int32_t int32At(const PatchStorageBase& storage, int32_t patch)
{
    int32_t v = 0;
    // Copies the first four bytes of the value; callers must pass an in-range patch, since Get
    // gives null data otherwise.
    std::memcpy(&v, storage.Get(patch).data, sizeof v);
    return v;
}

// One store after another into the same storage, and whether each reported a change.
struct StoreStep
{
    std::vector<uint8_t> bytes;
    int32_t patch;
    // The return value SetIfChanged is expected to give for this step.
    bool changed;
};

struct StorageCase
{
    std::string name;
    // Selects variable storage when true, otherwise fixed storage with 4-byte values.
    bool variable;
    int32_t patchCount;
    std::vector<StoreStep> steps;
};

// Lets gtest show the case name in failure output instead of dumping the struct.
void PrintTo(const StorageCase& c, std::ostream* os)
{
    *os << c.name;
}

class StorageChangeReporting : public ::testing::TestWithParam<StorageCase>
{
};

TEST_P(StorageChangeReporting, ReportsOnlyChangedBytes)
{
    const StorageCase& c = GetParam();
    std::unique_ptr<PatchStorageBase> storage;
    if (c.variable)
        storage = std::make_unique<PatchStorageVariableSize>(c.patchCount);
    else
        storage = std::make_unique<PatchStorageFixedSize>(c.patchCount, 4);
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        // Adds the step index to any failure message, so a failing store can be told apart within
        // a sequence.
        SCOPED_TRACE(i);
        const StoreStep& step = c.steps[i];
        // The vector's size is passed as the size, but fixed storage ignores it and reads 4 bytes,
        // which is why every fixed step uses 4-byte vectors.
        EXPECT_EQ(
            storage->SetIfChanged(step.bytes.data(), static_cast<int32_t>(step.bytes.size()), step.patch),
            step.changed);
    }
}

// kOne and kTwo differ only in their first byte, so any compare that misses a byte would be
// caught.
const std::vector<uint8_t> kOne{1, 0, 0, 0};
const std::vector<uint8_t> kTwo{2, 0, 0, 0};
const std::vector<uint8_t> kEmpty{};

// Traces: a fixed block starts zeroed, so the first kOne is a change. In the variable case, {'a'}
// after {'a','c'} changes by size alone. An empty value on a bufferless entry never allocates
// (both sizes are 0), so every such store reports a change. After {'x'}, the empty value
// reallocates to a non-null zero-length buffer, so the next empty store reports no change.
INSTANTIATE_TEST_SUITE_P(
    Table, StorageChangeReporting,
    ::testing::Values(
        StorageCase{"FixedSameBytesTwice", false, 2, {{kOne, 0, true}, {kOne, 0, false}, {kTwo, 0, true}}},
        StorageCase{
            "FixedPatchesAreIndependent", false, 2, {{kOne, 0, true}, {kOne, 1, true}, {kOne, 1, false}}},
        StorageCase{
            "FixedPatchOutOfRange", false, 1, {{kOne, 3, false}, {kOne, -1, false}, {kOne, 1, false}}},
        StorageCase{"VariableSameBytesTwice",
                    true,
                    2,
                    {{{'a', 'b'}, 0, true}, {{'a', 'b'}, 0, false}, {{'a', 'c'}, 0, true}, {{'a'}, 0, true}}},
        StorageCase{"VariableEmptyWithoutBufferAlwaysChanges",
                    true,
                    1,
                    {{kEmpty, 0, true}, {kEmpty, 0, true}, {kEmpty, 0, true}}},
        StorageCase{"VariableEmptyAfterBytesAllocatesOnce",
                    true,
                    1,
                    {{{'x'}, 0, true}, {kEmpty, 0, true}, {kEmpty, 0, false}}},
        StorageCase{"VariablePatchOutOfRange", true, 2, {{{'x'}, 2, false}, {{'x'}, -1, false}}}),
    [](const ::testing::TestParamInfo<StorageCase>& info) { return info.param.name; });

// A negative size is refused before the entry is touched, so its buffer stays null.
TEST(PatchStorageVariableSize, RefusesNegativeSize)
{
    PatchStorageVariableSize storage(1);
    const uint8_t byte = 7;
    EXPECT_FALSE(storage.SetIfChanged(&byte, -1, 0));
    EXPECT_EQ(storage.Get(0).data, nullptr);
}

TEST(PatchStorageFixedSize, StoresValuesPerPatchContiguously)
{
    PatchStorageFixedSize storage(3, 4);
    int32_t v = 42;
    storage.SetIfChanged(&v, 4, 2);
    EXPECT_EQ(int32At(storage, 2), 42);
    EXPECT_EQ(storage.Get(2).size, 4);
    // Patch 2 sits 2 × 4 = 8 bytes after patch 0 in the same block; index 3 is past the 3 patches
    // and yields null.
    EXPECT_EQ(storage.Get(2).data, storage.Get(0).data + 8);
    EXPECT_EQ(storage.Get(3).data, nullptr);
}

TEST(PatchStorageFixedSize, ReadsValueOnlyForPatchesInRange)
{
    PatchStorageFixedSize storage(1, 4);
    // Two int32 values, 5 then 6. The out-of-range read skips the first 4 bytes without storing,
    // and the in-range read then takes 6.
    PayloadStream stream = PayloadBuilder().Int32(5).Int32(6).Stream();
    EXPECT_FALSE(storage.ReadFromStream(stream, 3)); // skipped, not stored
    EXPECT_EQ(stream.BytesLeft(), 4);
    EXPECT_TRUE(storage.ReadFromStream(stream, 0));
    EXPECT_EQ(int32At(storage, 0), 6);
}

TEST(PatchStorageFixedSize, ShortPayloadStoresNothing)
{
    PatchStorageFixedSize storage(1, 4);
    int32_t v = 9;
    storage.SetIfChanged(&v, 4, 0);
    // Two bytes are fewer than the 4-byte value size, so readPayload refuses and the stored 9
    // remains.
    PayloadStream stream = PayloadBuilder().Byte(1).Byte(2).Stream();
    EXPECT_FALSE(storage.ReadFromStream(stream, 0));
    EXPECT_EQ(int32At(storage, 0), 9);
}

TEST(PatchStorageVariableSize, ReadingASmallerValueKeepsTheLargerBuffer)
{
    PatchStorageVariableSize storage(1);
    const std::vector<uint8_t> twenty(20, 0xAA);
    PayloadStream first = PayloadBuilder().Int32(20).Raw(twenty.data(), 20).Stream();
    // A count of 20 exceeds the empty entry's capacity, so a 256-byte buffer is allocated.
    ASSERT_TRUE(storage.ReadFromStream(first, 0));
    const uint8_t* buffer = storage.Get(0).data;

    const std::vector<uint8_t> ten(10, 0x55);
    PayloadStream second = PayloadBuilder().Int32(10).Raw(ten.data(), 10).Stream();
    ASSERT_TRUE(storage.ReadFromStream(second, 0));
    // Ten bytes fit within that capacity, so the same buffer pointer is reused.
    EXPECT_EQ(storage.Get(0).data, buffer);
    EXPECT_EQ(bytesOf(storage.Get(0)), ten);
    // The same ten bytes stored again are no change.
    EXPECT_FALSE(storage.SetIfChanged(ten.data(), 10, 0));
}

struct BadRead
{
    std::string name;
    int32_t patch;
    std::vector<uint8_t> payload;
};

void PrintTo(const BadRead& c, std::ostream* os)
{
    *os << c.name;
}

class VariableStorageBadReads : public ::testing::TestWithParam<BadRead>
{
};

TEST_P(VariableStorageBadReads, StoreNothingAndStayInsideThePayload)
{
    PatchStorageVariableSize storage(2);
    const uint8_t old[] = {1, 2, 3};
    // Patch 0 is seeded so the test can check that no bad read overwrote it.
    storage.SetIfChanged(old, 3, 0);
    PayloadStream stream(GetParam().payload);
    EXPECT_FALSE(storage.ReadFromStream(stream, GetParam().patch));
    EXPECT_EQ(bytesOf(storage.Get(0)), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_GE(stream.BytesLeft(), 0);
}

// NegativeCount skips nothing. CountBeyondPayload asks for 100 with 2 bytes left and skips those
// 2. HugeCount is refused before any allocation. NoCount has one byte, too few for the int32.
// PatchOutOfRange targets patch 5 of 2.
INSTANTIATE_TEST_SUITE_P(
    Table, VariableStorageBadReads,
    ::testing::Values(BadRead{"NegativeCount", 0, PayloadBuilder().Int32(-5).Byte(1).bytes},
                      BadRead{"CountBeyondPayload", 0, PayloadBuilder().Int32(100).Byte(1).Byte(2).bytes},
                      BadRead{"HugeCount", 0, PayloadBuilder().Int32(0x7FFFFFFF).bytes},
                      BadRead{"NoCount", 0, PayloadBuilder().Byte(1).bytes},
                      BadRead{"PatchOutOfRange", 5, PayloadBuilder().Int32(1).Byte(9).bytes}),
    [](const ::testing::TestParamInfo<BadRead>& info) { return info.param.name; });

TEST(PatchStorageVariableSize, OutOfRangeReadSkipsItsValue)
{
    PatchStorageVariableSize storage(1);
    // The count of 2 and its two bytes are skipped, leaving only the trailing 4-byte int32.
    PayloadStream stream = PayloadBuilder().Int32(2).Byte(1).Byte(2).Int32(7).Stream();
    EXPECT_FALSE(storage.ReadFromStream(stream, 4));
    EXPECT_EQ(stream.BytesLeft(), 4);
}

TEST(PatchStorage, DirtyFlagsFollowThePatchRange)
{
    PatchStorageFixedSize storage(2, 1);
    storage.SetDirty(1, true);
    // Index 5 is outside the 2 patches, so this call is ignored and IsDirty(5) stays false.
    storage.SetDirty(5, true);
    EXPECT_TRUE(storage.IsDirty(1));
    EXPECT_FALSE(storage.IsDirty(0));
    EXPECT_FALSE(storage.IsDirty(5));
}

TEST(PatchStorage, ResizeKeepsOrSpreadsValues)
{
    PatchStorageFixedSize fixed(3, 4);
    for (int32_t p = 0; p < 3; ++p)
    {
        int32_t v = 10 + p;
        fixed.SetIfChanged(&v, 4, p);
    }
    fixed.SetDirty(0, true);
    // Shrinking 3→2 keeps values 10 and 11 and patch 0's dirty flag.
    fixed.ResizePatches(2);
    EXPECT_EQ(fixed.PatchCount(), 2);
    EXPECT_EQ(int32At(fixed, 1), 11);
    EXPECT_TRUE(fixed.IsDirty(0));
    // Growing to 4 fills every patch with patch 0's value, 10, and the added flags start clear.
    fixed.ResizePatches(4);
    EXPECT_EQ(int32At(fixed, 3), 10);
    EXPECT_FALSE(fixed.IsDirty(3));

    PatchStorageVariableSize variable(2);
    const uint8_t a[] = {'a'};
    const uint8_t b[] = {'b', 'b'};
    variable.SetIfChanged(a, 1, 0);
    variable.SetIfChanged(b, 2, 1);
    // Variable resizing copies patch 0's 'a' into every patch, overwriting patch 1's "bb".
    variable.ResizePatches(3);
    EXPECT_EQ(bytesOf(variable.Get(1)), (std::vector<uint8_t>{'a'}));
    EXPECT_EQ(bytesOf(variable.Get(2)), (std::vector<uint8_t>{'a'}));
}
} // namespace
