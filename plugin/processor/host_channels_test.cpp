#include "plugin/processor/host_channels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
float channelMemory[6][4];
float* const p0 = channelMemory[0];
float* const p1 = channelMemory[1];
float* const p2 = channelMemory[2];
float* const p3 = channelMemory[3];

// A bus as a host hands it over: its channel count and its list of channel pointers, if any.
struct HostBus
{
    vst3::int32 numChannels;
    std::optional<std::vector<float*>> channels;
};

struct GatherCase
{
    std::string name;
    std::vector<int32_t> widths;  // the declared buses
    std::vector<HostBus> buses;   // what the host gives
    std::optional<int32_t> count; // the host's bus count, if not the list's size
    bool noBusList;               // the host's bus array is null
    std::vector<float*> expected; // the slots
};

// Mono buses (64 of them at the shipped effect's defaults) and a stereo pair beside a mono bus, each
// with every way a host may give less, or more, than was declared.
const GatherCase kGatherCases[] = {
    {"mono, all given", {1, 1, 1}, {{1, {{p0}}}, {1, {{p1}}}, {1, {{p2}}}}, {}, false, {p0, p1, p2}},
    {"mono, fewer buses", {1, 1, 1}, {{1, {{p0}}}}, {}, false, {p0, nullptr, nullptr}},
    {"mono, more buses",
     {1, 1, 1},
     {{1, {{p0}}}, {1, {{p1}}}, {1, {{p2}}}, {1, {{p3}}}},
     {},
     false,
     {p0, p1, p2}},
    {"mono, no bus list", {1, 1, 1}, {}, 3, true, {nullptr, nullptr, nullptr}},
    {"mono, a negative bus count", {1, 1, 1}, {{1, {{p0}}}}, -1, false, {nullptr, nullptr, nullptr}},
    {"mono, no channel list, no or negative channels",
     {1, 1, 1},
     {{1, std::nullopt}, {0, {{p1}}}, {-1, {{p2}}}},
     {},
     false,
     {nullptr, nullptr, nullptr}},
    {"mono, a wider bus gives its first channel",
     {1, 1, 1},
     {{2, {{p0, p1}}}, {1, {{p2}}}, {1, {{p3}}}},
     {},
     false,
     {p0, p2, p3}},
    {"mixed, all given", {2, 1}, {{2, {{p0, p1}}}, {1, {{p2}}}}, {}, false, {p0, p1, p2}},
    {"mixed, a pair given one channel", {2, 1}, {{1, {{p0}}}, {1, {{p2}}}}, {}, false, {p0, nullptr, p2}},
    {"mixed, fewer buses", {2, 1}, {{2, {{p0, p1}}}}, {}, false, {p0, p1, nullptr}},
    {"mixed, no channel list and negative channels",
     {2, 1},
     {{2, std::nullopt}, {-3, {{p2}}}},
     {},
     false,
     {nullptr, nullptr, nullptr}},
    {"mixed, a wider bus gives its first channels",
     {2, 1},
     {{3, {{p0, p1, p2}}}, {1, {{p3}}}},
     {},
     false,
     {p0, p1, p3}},
};

TEST(HostChannels, EachDeclaredBusKeepsItsSlotsWhateverTheHostGives)
{
    for (const GatherCase& c : kGatherCases)
    {
        // Channel lists kept apart from the buses, so that each bus points at its own.
        std::vector<std::vector<float*>> lists;
        lists.reserve(c.buses.size());
        std::vector<vst3::AudioBusBuffers> buses;
        for (const HostBus& bus : c.buses)
        {
            lists.push_back(bus.channels.value_or(std::vector<float*>{}));
            buses.push_back({bus.numChannels, 0, {bus.channels ? lists.back().data() : nullptr}});
        }
        // Stale pointers from a block before: every slot is written again.
        std::vector<float*> channels(c.expected.size(), channelMemory[5]);
        const int32_t count =
            gatherHostChannels(c.noBusList ? nullptr : buses.data(),
                               c.count.value_or(static_cast<int32_t>(buses.size())), c.widths, channels);
        EXPECT_EQ(count, static_cast<int32_t>(c.expected.size())) << c.name;
        EXPECT_EQ(channels, c.expected) << c.name;
    }
}
} // namespace
