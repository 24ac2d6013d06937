/*
 * Runs a table of channel layouts, placed in one static arena, through a fresh HostBufferOverlap.
 * Each case checks both the input-to-output answer and the output-to-output answer. Two more tests
 * cover the fallback when there are more channels than reserved, and the cache noticing moved
 * buffers or a longer block. All channels hold 8 frames unless a test passes another length.
 */
#include "engine/master/host_buffer_overlap.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace
{
// Channels of 8 frames placed in one arena by their offsets in floats; -1 is a null channel.
struct OverlapCase
{
    const char* name;
    std::vector<int> inputs;
    int inputStride;
    std::vector<int> outputs;
    int outputStride;
    bool overlaps;
    bool outputsOverlap = false; // two outputs share a sample
};

class HostBuffers : public testing::TestWithParam<OverlapCase>
{
};

TEST_P(HostBuffers, OverlapExactlyWhenAnInputAndAnOutputOrTwoOutputsShareASample)
{
    const OverlapCase c = GetParam();
    // Static, so channel addresses stay fixed; the largest offset plus its span stays well inside
    // 256 floats.
    static std::array<float, 256> arena{};
    const auto place = [](const std::vector<int>& offsets)
    {
        std::vector<float*> channels;
        for (const int offset : offsets)
            channels.push_back(offset < 0 ? nullptr : arena.data() + offset);
        return channels;
    };
    std::vector<float*> outputs = place(c.outputs);
    std::vector<float*> writable = place(c.inputs);
    // Overlaps takes const input pointers, so the placed channels are copied into a const vector.
    const std::vector<const float*> inputs(writable.begin(), writable.end());
    HostBufferOverlap overlap;
    // Exactly the case's channel counts are reserved, so no case falls into the too-many-channels
    // answer.
    overlap.Reserve(inputs.size(), outputs.size());
    EXPECT_EQ(overlap.Overlaps(inputs.data(), static_cast<int32_t>(inputs.size()), c.inputStride,
                               outputs.data(), static_cast<int32_t>(outputs.size()), c.outputStride, 8),
              c.overlaps)
        << c.name;
    EXPECT_EQ(overlap.OutputsOverlap(), c.outputsOverlap) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HostBuffers,
    testing::Values(OverlapCase{"separate blocks", {0, 8}, 1, {64, 72}, 1, false},
                    OverlapCase{"in place", {0, 8}, 1, {0, 8}, 1, true},
                    OverlapCase{"one channel in place", {0, 8}, 1, {64, 8}, 1, true},
                    OverlapCase{"output starts inside an input", {0}, 1, {7}, 1, true},
                    OverlapCase{"input starts inside an output", {7}, 1, {0}, 1, true},
                    OverlapCase{"end meets start", {0, 16}, 1, {8}, 1, false},
                    // Inputs and outputs alternate in memory without sharing any sample.
                    OverlapCase{"interleaved addresses", {0, 16, 32}, 1, {8, 24, 40}, 1, false},
                    OverlapCase{"out of address order", {32, 0, 16}, 1, {40, 24, 8}, 1, false},
                    OverlapCase{"out of order, one shared", {32, 0, 16}, 1, {40, 20, 8}, 1, true},
                    // Two channels interleaved in one buffer reach over 16 floats each.
                    OverlapCase{"strided input reaches an output", {0, 1}, 2, {16}, 1, false},
                    OverlapCase{"strided input covers an output", {0, 1}, 2, {12}, 1, true},
                    OverlapCase{"null channels take no memory", {-1, 0}, 1, {-1, 8}, 1, false},
                    OverlapCase{"a repeated input", {0, 0, 0}, 1, {8}, 1, false},
                    OverlapCase{"a repeated output", {0}, 1, {8, 32, 8}, 1, false, true},
                    OverlapCase{"an output starts inside another", {0}, 1, {39, 32}, 1, false, true},
                    OverlapCase{"outputs end meets start", {0}, 1, {40, 32}, 1, false, false},
                    OverlapCase{"outputs interleaved in one buffer", {0}, 1, {32, 33}, 2, false, true},
                    OverlapCase{"in place and a repeated output", {0}, 1, {0, 0}, 1, true, true}),
    [](const testing::TestParamInfo<OverlapCase>& info)
    {
        // Test names may hold only letters, digits and underscores, so spaces and commas become
        // underscores.
        std::string name = info.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Two input and two output channels of 8 floats, apart in one allocation.
struct TwoByTwo
{
    // Inputs sit at floats 0 and 8 and outputs at 32 and 40, so with 8 frames no two channels
    // meet.
    std::array<float, 64> arena{};
    const float* inputs[2] = {arena.data(), arena.data() + 8};
    float* outputs[2] = {arena.data() + 32, arena.data() + 40};
};

TEST(HostBuffers, MoreChannelsThanReservedCountAsOverlapping)
{
    TwoByTwo host;
    // Bound by reference, so moving `outputs[1]` below changes the pointers passed to the next
    // call.
    auto& [arena, inputs, outputs] = host;
    HostBufferOverlap overlap;
    // Two outputs against room for one: the block is answered as overlapping both ways, though the
    // channels are apart.
    overlap.Reserve(2, 1);
    EXPECT_TRUE(overlap.Overlaps(inputs, 2, 1, outputs, 2, 1, 8));
    EXPECT_TRUE(overlap.OutputsOverlap());
    // With a single output the channels fit, so the real answer comes back.
    EXPECT_FALSE(overlap.Overlaps(inputs, 2, 1, outputs, 1, 1, 8));
    EXPECT_FALSE(overlap.OutputsOverlap());
}

TEST(HostBuffers, AHostThatMovesItsBuffersIsLookedAtAgain)
{
    TwoByTwo host;
    auto& [arena, inputs, outputs] = host;
    HostBufferOverlap overlap;
    overlap.Reserve(2, 2);
    // The first pass sweeps and the second reuses the remembered answer.
    for (int block = 0; block < 2; ++block)
        EXPECT_FALSE(overlap.Overlaps(inputs, 2, 1, outputs, 2, 1, 8));
    // Output 1 moved onto input 1, so the changed pointer forces a new sweep, which finds the
    // overlap.
    outputs[1] = arena.data() + 8;
    EXPECT_TRUE(overlap.Overlaps(inputs, 2, 1, outputs, 2, 1, 8));
    // At float 36, output 1 runs into output 0's floats 32 to 40 but touches no input.
    outputs[1] = arena.data() + 36;
    EXPECT_FALSE(overlap.Overlaps(inputs, 2, 1, outputs, 2, 1, 8));
    EXPECT_TRUE(overlap.OutputsOverlap());
    outputs[1] = arena.data() + 40;
    EXPECT_FALSE(overlap.Overlaps(inputs, 2, 1, outputs, 2, 1, 8));
    EXPECT_FALSE(overlap.OutputsOverlap());
    // Longer blocks reach further: the same buffers now meet.
    EXPECT_TRUE(overlap.Overlaps(inputs, 2, 1, outputs, 2, 1, 40));
}
} // namespace
