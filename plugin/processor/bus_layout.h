#pragma once
// How the processor lays a patch's audio channels out as buses: one mono bus per channel, or,
// when the factory document asks for stereo pairs, a stereo bus per pair of channels and a mono bus
// for a last odd (or only) channel.

#include <cstdint>
#include <vector>

struct ChannelBus
{
    int32_t firstChannel; // the number of the bus's first channel, counted from 0
    bool stereo;

    bool operator==(const ChannelBus&) const = default;
};

// The buses of `channels` channels, in channel order. [any thread]
std::vector<ChannelBus> channelBuses(int32_t channels, bool stereoPairs);
