/*
 * Checks deinterleave and both interleave forms over channel counts, wider strides and frame
 * counts on either side of the four-by-four steps. Each round deinterleaves index-valued frames
 * and checks every channel plus an untouched sentinel after frame n. It then interleaves the
 * channels back into buffers at each float offset from a 16-byte boundary and checks that the
 * frames match.
 */
#include "tools/host/interleave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
float* alignedTo16(float* p)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    // Steps up to the next 16-byte boundary: an address 8 bytes past one adds (16 - 8) % 16 / 4 =
    // 2 floats, and an aligned one adds 0 because of the outer % 16.
    return p + (16 - address % 16) % 16 / sizeof(float);
}

// Channel counts and frame counts on both sides of the four-by-four steps, files with more
// channels than are taken, and nothing beyond `n` frames touched.
TEST(Interleave, MovesEverySampleToItsPlaceWhateverTheCounts)
{
    for (const int count : {1, 3, 4, 5, 8, 64, 67})
    {
        for (const int extra : {0, 2})
        {
            for (const int n : {0, 1, 3, 4, 5, 13, 512})
            {
                const int stride = count + extra;
                // Each sample equals its index, so any sample moved to the wrong place reads as a
                // wrong number; frame n exists but must not reach the channels.
                std::vector<float> frames(static_cast<size_t>(stride) * (n + 1));
                for (size_t i = 0; i < frames.size(); ++i)
                    frames[i] = static_cast<float>(i);
                // Index n of each channel holds -1, which must survive deinterleave.
                std::vector<std::vector<float>> channels(count, std::vector<float>(n + 1, -1.0f));
                std::vector<float*> pointers;
                for (auto& channel : channels)
                    pointers.push_back(channel.data());

                host::deinterleave(frames.data(), stride, pointers.data(), count, n);
                bool placed = true;
                for (int c = 0; c < count; ++c)
                {
                    for (int f = 0; f < n; ++f)
                        placed = placed && channels[c][f] == frames[static_cast<size_t>(f) * stride + c];
                    placed = placed && channels[c][n] == -1.0f;
                }
                EXPECT_TRUE(placed) << count << " of " << stride << " channels, " << n << " frames";

                // Both forms, the frames starting on 16 bytes and 4, 8 and 12 bytes past: a store
                // that bypasses the cache wants the whole 16, and 8 is where a looser test slips.
                for (const bool handedOver : {false, true})
                {
                    for (const size_t offset : {0, 1, 2, 3})
                    {
                        // Covers up to 3 floats of alignment shift, up to 3 of offset, and the
                        // count * (n + 1) floats that are checked.
                        std::vector<float> room(static_cast<size_t>(count) * (n + 1) + offset + 8, -1.0f);
                        float* back = alignedTo16(room.data()) + offset;
                        if (handedOver)
                            host::interleaveHandedOver(pointers.data(), count, back, n);
                        else
                            host::interleave(pointers.data(), count, back, n);
                        bool returned = true;
                        for (int f = 0; f <= n; ++f)
                        {
                            for (int c = 0; c < count; ++c)
                            {
                                // Frame n lies beyond what interleave may write, so it must still
                                // read -1.
                                const float expected =
                                    f < n ? frames[static_cast<size_t>(f) * stride + c] : -1.0f;
                                returned = returned && back[static_cast<size_t>(f) * count + c] == expected;
                            }
                        }
                        EXPECT_TRUE(returned) << count << " of " << stride << " channels, " << n << " frames"
                                              << (handedOver ? ", handed over" : "") << ", offset " << offset;
                    }
                }
            }
        }
    }
}
} // namespace
