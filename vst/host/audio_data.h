#pragma once
// Multichannel audio held planar: one vector of 32-bit float samples per channel.

#include <cstdint>
#include <vector>

namespace host
{

struct AudioData
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels; // all of the same length

    int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

} // namespace host
