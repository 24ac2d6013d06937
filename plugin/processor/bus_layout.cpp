/*
 * Steps through the channels, taking two for a stereo bus only when a next one exists; counts
 * below one give no buses.
 */
#include "plugin/processor/bus_layout.h"

std::vector<ChannelBus> channelBuses(int32_t channels, bool stereoPairs)
{
    std::vector<ChannelBus> buses;
    for (int32_t channel = 0; channel < channels;)
    {
        const bool stereo = stereoPairs && channel + 1 < channels;
        buses.push_back({channel, stereo});
        channel += stereo ? 2 : 1;
    }
    return buses;
}
