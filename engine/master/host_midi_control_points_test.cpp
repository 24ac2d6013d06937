#include "engine/master/host_midi_control_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace host_midi_control_points_test
{

namespace
{
// One message as the engine is asked to queue it: its offset and its bytes.
struct Queued
{
    int32_t offset;
    std::vector<uint8_t> bytes;
    bool operator==(const Queued&) const = default;
};

void PrintTo(const Queued& q, std::ostream* os)
{
    *os << "{" << q.offset << ":";
    for (const uint8_t b : q.bytes)
        *os << " " << static_cast<int>(b);
    *os << "}";
}

// Stands for the engine: records what it is asked to queue, in order.
struct Recorder
{
    void QueueHostMidi(int32_t offset, const uint8_t* bytes, int32_t size)
    {
        queued.push_back({offset, std::vector<uint8_t>(bytes, bytes + size)});
    }
    std::vector<Queued> queued;
};

struct Case
{
    const char* name;
    std::vector<Queued> added; // queue after queue, each queue's points in time order
    std::vector<Queued> queued;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class HostMidiControlPointsCases : public testing::TestWithParam<Case>
{
};

TEST_P(HostMidiControlPointsCases, QueuesInTimeOrderAndOnOneSampleInTheOrderAdded)
{
    HostMidiControlPoints points;
    points.Reserve(64);
    Recorder engine;
    for (const Queued& q : GetParam().added)
        points.Add(engine, q.offset, q.bytes.data(), static_cast<int32_t>(q.bytes.size()));
    points.Flush(engine);
    EXPECT_EQ(engine.queued, GetParam().queued);

    // Emptied: the next block starts with nothing.
    points.Flush(engine);
    EXPECT_EQ(engine.queued.size(), GetParam().queued.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostMidiControlPointsCases,
    testing::Values(
        Case{"nothing", {}, {}},
        Case{"one control", {{3, {0xB0, 7, 1}}, {40, {0xB0, 7, 2}}}, {{3, {0xB0, 7, 1}}, {40, {0xB0, 7, 2}}}},
        Case{"controls whose points interleave, two of them on one sample",
             {{10, {0xB0, 1, 1}}, {30, {0xB0, 1, 2}}, {0, {0xD0, 5}}, {30, {0xD0, 6}}, {20, {0xE0, 0, 64}}},
             {{0, {0xD0, 5}}, {10, {0xB0, 1, 1}}, {20, {0xE0, 0, 64}}, {30, {0xB0, 1, 2}}, {30, {0xD0, 6}}}},
        Case{"every control on one sample",
             {{5, {0xB0, 1, 9}}, {5, {0xB0, 2, 9}}, {5, {0xE0, 1, 2}}},
             {{5, {0xB0, 1, 9}}, {5, {0xB0, 2, 9}}, {5, {0xE0, 1, 2}}}}));

// A block that brings more points than the room (a host sending a control in several queues): what
// came first is queued first, in time order, and then the rest.
TEST(HostMidiControlPoints, MorePointsThanTheRoomAreQueuedInPartsInTheOrderTheyCame)
{
    constexpr int32_t kRoom = 64;
    HostMidiControlPoints points;
    points.Reserve(kRoom);
    Recorder engine;
    const uint8_t early[] = {0xB0, 1, 1};
    const uint8_t late[] = {0xB0, 2, 2};
    for (int32_t i = 0; i < kRoom; ++i)
        points.Add(engine, 100 + i % 16, late, 3);
    points.Add(engine, 0, early, 3);
    points.Flush(engine);

    ASSERT_EQ(engine.queued.size(), static_cast<size_t>(kRoom) + 1);
    for (int32_t i = 1; i < kRoom; ++i)
        ASSERT_LE(engine.queued[static_cast<size_t>(i - 1)].offset,
                  engine.queued[static_cast<size_t>(i)].offset);
    EXPECT_EQ(engine.queued.back(), (Queued{0, {0xB0, 1, 1}}));
}
} // namespace
} // namespace host_midi_control_points_test

namespace host_midi_control_points_test
{
namespace
{
// Without room (a patch that takes no MIDI) each message is queued as it comes.
TEST(HostMidiControlPoints, WithoutRoomEachMessageIsQueuedAsItComes)
{
    HostMidiControlPoints points;
    Recorder engine;
    const uint8_t bend[] = {0xE0, 1, 2};
    points.Add(engine, 9, bend, 3);
    points.Add(engine, 2, bend, 3);
    EXPECT_EQ(engine.queued, (std::vector<Queued>{{9, {0xE0, 1, 2}}, {2, {0xE0, 1, 2}}}));
    points.Flush(engine);
    EXPECT_EQ(engine.queued.size(), 2u);
}
} // namespace
} // namespace host_midi_control_points_test
