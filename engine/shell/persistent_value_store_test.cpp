#include "engine/shell/persistent_value_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
ByteView bytesOf(const int32_t& value)
{
    return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

int32_t intOf(ByteView view)
{
    int32_t value = 0;
    std::memcpy(&value, view.data(), sizeof value);
    return value;
}
} // namespace

TEST(PersistentValueStoreTest, MissingValueKeepsTheFirstDefaultForEveryLaterRead)
{
    PersistentValueStore store;
    const int32_t six = 6;
    const ByteView first = store.Get(3, 21, bytesOf(six));
    EXPECT_EQ(first.data(), bytesOf(six).data()); // the default itself comes back the first time
    const int32_t eight = 8;
    EXPECT_EQ(intOf(store.Get(3, 21, bytesOf(eight))), 6);
    // Another key of the same container is another value.
    EXPECT_EQ(intOf(store.Get(3, 22, bytesOf(eight))), 8);
    EXPECT_EQ(intOf(store.Get(4, 21, bytesOf(eight))), 8);
}

TEST(PersistentValueStoreTest, SetTellsWhetherTheBytesChanged)
{
    PersistentValueStore store;
    const int32_t six = 6, seven = 7;
    EXPECT_TRUE(store.Set(1, 21, bytesOf(six)));   // new key
    EXPECT_FALSE(store.Set(1, 21, bytesOf(six)));  // same bytes
    EXPECT_TRUE(store.Set(1, 21, bytesOf(seven))); // other content
    const std::array<uint8_t, 2> shorter{7, 0};
    EXPECT_TRUE(store.Set(1, 21, shorter)); // other size, same leading bytes
    EXPECT_EQ(store.Get(1, 21, bytesOf(six)).size(), 2u);
}

TEST(PersistentValueStoreTest, ViewsSurviveChangesUntilReplacedBytesAreReleased)
{
    PersistentValueStore store;
    const int32_t six = 6, nine = 9;
    store.Set(2, 23, bytesOf(six));
    const ByteView view = store.Get(2, 23, {});
    store.Set(2, 23, bytesOf(nine));
    EXPECT_EQ(intOf(view), 9); // same size: the bytes change in place

    const std::array<uint8_t, 8> longer{1, 2, 3, 4, 5, 6, 7, 8};
    store.Set(2, 23, longer);
    EXPECT_EQ(intOf(view), 9); // the replaced bytes stay readable
    store.ReleaseReplaced();
    EXPECT_EQ(store.Get(2, 23, {}).size(), 8u);
}
