#include "engine/master/host_slices.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host_slices_test
{
float memory[16];

// Channels whose slice at 8 bytes in lies at the samples' block position 1 (4 bytes in): each one
// in place, until one is moved.
TEST(HostSlices, AChannelApartFromItsSamplesIsFoundAtEveryPositionAndCount)
{
    constexpr uintptr_t kChannelBytes = 8;
    constexpr uintptr_t kSampleBytes = 4;
    for (size_t count = 0; count <= 5; ++count)
    {
        std::vector<const float*> channels(count);
        std::vector<const float*> samples(count);
        for (size_t i = 0; i < count; ++i)
        {
            channels[i] = memory + 2 * i;
            samples[i] = memory + 2 * i + 1;
        }
        EXPECT_FALSE(
            host_slices::AnyApart(channels.data(), kChannelBytes, samples.data(), kSampleBytes, count))
            << count;
        for (size_t moved = 0; moved < count; ++moved)
        {
            std::vector<const float*> apart = samples;
            apart[moved] = memory + 15;
            EXPECT_TRUE(
                host_slices::AnyApart(channels.data(), kChannelBytes, apart.data(), kSampleBytes, count))
                << count << " channels, " << moved << " apart";
            // A discarded channel (null) of samples elsewhere is apart too: the caller looks.
            std::vector<const float*> discarded = channels;
            discarded[moved] = nullptr;
            EXPECT_TRUE(
                host_slices::AnyApart(discarded.data(), kChannelBytes, samples.data(), kSampleBytes, count))
                << count << " channels, " << moved << " discarded";
        }
    }
}

// An offset before the channel's start wraps as an address does.
TEST(HostSlices, ChannelsShownBeforeTheirStartCompareAsAddresses)
{
    const float* channels[] = {memory + 4, memory + 8, memory + 12};
    const float* samples[] = {memory + 3, memory + 7, memory + 11};
    const auto back = static_cast<uintptr_t>(0) - sizeof(float);
    EXPECT_FALSE(host_slices::AnyApart(channels, back, samples, 0, 3));
    EXPECT_TRUE(host_slices::AnyApart(channels, 0, samples, 0, 3));
}
} // namespace host_slices_test
