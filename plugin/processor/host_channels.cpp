#include "plugin/processor/host_channels.h"

#include <algorithm>
#include <cstddef>

using namespace vst3;

int32_t gatherHostChannels(AudioBusBuffers* buses, int32 busCount, const std::vector<int32_t>& busWidths,
                           std::vector<float*>& channels)
{
    // What a bus gives is read once per bus, not once per channel: a host that gives every channel a
    // bus of its own (64 mono buses) pays this every block, whatever its length.
    float** const slots = channels.data();
    const std::size_t room = channels.size();
    const std::size_t given = buses ? static_cast<std::size_t>(std::max(busCount, 0)) : 0;
    if (busWidths.size() == room)
    {
        // As many buses as slots: every bus is mono, one slot each.
        // A bus without a channel reads its slot from a list of one null pointer: no branch per bus.
        static float* const kNoChannel[1] = {nullptr};
        const std::size_t read = std::min(given, room);
#pragma GCC unroll 4
        for (std::size_t bus = 0; bus < read; ++bus)
        {
            float* const* from = buses[bus].channelBuffers32;
            slots[bus] = (from && buses[bus].numChannels > 0 ? from : kNoChannel)[0];
        }
        std::fill(slots + read, slots + room, nullptr);
        return static_cast<int32_t>(room);
    }
    std::size_t slot = 0;
    for (std::size_t bus = 0; bus < busWidths.size(); ++bus)
    {
        float* const* from = bus < given ? buses[bus].channelBuffers32 : nullptr;
        const int32_t present = from ? buses[bus].numChannels : 0;
        for (int32_t c = 0; c < busWidths[bus] && slot < room; ++c, ++slot)
            slots[slot] = c < present ? from[c] : nullptr;
    }
    return static_cast<int32_t>(slot);
}
