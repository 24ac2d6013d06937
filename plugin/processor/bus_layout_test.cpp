/*
 * Checks channelBuses: stereo pairs with a trailing odd channel left mono, a lone channel mono
 * either way, and sixty-four mono buses without pairs, with zero and negative counts giving no
 * buses.
 */
#include "plugin/processor/bus_layout.h"

#include <gtest/gtest.h>

namespace
{
TEST(BusLayout, StereoPairsLeaveALastOddChannelMono)
{
    // Three channels give the pair 0–1 and a mono bus at 2; four channels leave nothing over.
    EXPECT_EQ(channelBuses(3, true), (std::vector<ChannelBus>{{0, true}, {2, false}}));
    EXPECT_EQ(channelBuses(5, true), (std::vector<ChannelBus>{{0, true}, {2, true}, {4, false}}));
    EXPECT_EQ(channelBuses(4, true), (std::vector<ChannelBus>{{0, true}, {2, true}}));
}

TEST(BusLayout, ASingleChannelIsOneMonoBusEvenWithStereoPairs)
{
    EXPECT_EQ(channelBuses(1, true), (std::vector<ChannelBus>{{0, false}}));
    EXPECT_EQ(channelBuses(1, false), (std::vector<ChannelBus>{{0, false}}));
}

TEST(BusLayout, WithoutPairsEveryChannelIsAMonoBus)
{
    const std::vector<ChannelBus> buses = channelBuses(64, false);
    ASSERT_EQ(buses.size(), 64u);
    for (int32_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(buses[static_cast<std::size_t>(i)], (ChannelBus{i, false}));
    }
    EXPECT_TRUE(channelBuses(0, true).empty());
    EXPECT_TRUE(channelBuses(-2, false).empty());
}
} // namespace
