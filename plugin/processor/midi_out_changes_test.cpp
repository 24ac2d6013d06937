/*
 * Tests midiOutToParameterChanges by filling a MidiOutRing with stamped records, converting one
 * block into a ParameterChanges, and comparing the resulting points and the records left over.
 * pointsOf flattens every queue into (id, offset, value) in queue order; recordsLeft drains and
 * counts what is left, so it empties the ring as it checks.
 */
#include "plugin/processor/midi_out_changes.h"

#include "engine/master/midi_out_ring.h"
#include "vst/host_process_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace vst3;

// A block that starts away from 0, so offsets are checked as the record's time minus this start.
constexpr int64_t kBlockStart = 1000;

void write(MidiOutRing& ring, int64_t time, std::vector<uint8_t> bytes)
{
    ring.Write(time, bytes.data(), static_cast<int32_t>(bytes.size()));
}

struct Point
{
    ParamID id;
    int32 offset;
    ParamValue value;
    bool operator==(const Point&) const = default;
};

std::vector<Point> pointsOf(ParameterChanges& changes)
{
    std::vector<Point> points;
    for (int32 i = 0; i < changes.getParameterCount(); ++i)
    {
        IParamValueQueue* queue = changes.getParameterData(i);
        for (int32 p = 0; p < queue->getPointCount(); ++p)
        {
            // The offset and value are filled in by getPoint; the id comes from the queue.
            Point point{queue->getParameterId(), 0, 0.0};
            queue->getPoint(p, point.offset, point.value);
            points.push_back(point);
        }
    }
    return points;
}

int32_t recordsLeft(MidiOutRing& ring)
{
    int32_t count = 0;
    MidiOutRing::Record record{};
    // Pops while counting, so after a call the ring is empty.
    while (ring.Peek(record))
    {
        ring.Pop();
        ++count;
    }
    return count;
}

TEST(MidiOutChanges, ChannelOneControlChangesBecomeOutputPointsAtTheirOffsets)
{
    MidiOutRing ring;
    write(ring, kBlockStart + 5, {0xB0, 0x07, 0x64});
    write(ring, kBlockStart + 6, {0xB1, 0x07, 0x10}); // channel 2: consumed, nothing sent
    write(ring, kBlockStart + 7, {0x90, 0x3C, 0x40});
    write(ring, kBlockStart + 9, {0xF0, 0x7E, 0x00, 0xF7});
    write(ring, kBlockStart + 20, {0xB0, 0x07, 0x7F}); // the same controller shares its queue
    write(ring, kBlockStart - 3, {0xB0, 0x01, 0x00});  // late from an earlier block: offset 0
    ParameterChanges changes(8, 8);
    midiOutToParameterChanges(ring, kBlockStart, 64, &changes);

    // Only the two channel 1 controllers, 7 and 1, get queues; the two points of controller 7
    // share one.
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(pointsOf(changes),
              (std::vector<Point>{{10007, 5, 100 * (1.0 / 127)}, {10007, 20, 1.0}, {10001, 0, 0.0}}));
    EXPECT_EQ(recordsLeft(ring), 0);
}

TEST(MidiOutChanges, RecordsAtOrAfterTheBlockEndStayWithEverythingBehindThem)
{
    MidiOutRing ring;
    write(ring, kBlockStart + 3, {0xB0, 0x02, 0x01});
    // Offset 64 equals the block's length, so reading stops here and the record at +10 behind it
    // stays too, leaving 2.
    write(ring, kBlockStart + 64, {0xB0, 0x03, 0x02});
    write(ring, kBlockStart + 10, {0xB0, 0x04, 0x03});
    ParameterChanges changes(8, 8);
    midiOutToParameterChanges(ring, kBlockStart, 64, &changes);
    EXPECT_EQ(pointsOf(changes), (std::vector<Point>{{10002, 3, 1 / 127.0}}));
    EXPECT_EQ(recordsLeft(ring), 2);
}

TEST(MidiOutChanges, WithoutOutputChangesTheRingIsNotRead)
{
    MidiOutRing ring;
    write(ring, kBlockStart, {0xB0, 0x02, 0x01});
    // With null changes nothing is popped.
    midiOutToParameterChanges(ring, kBlockStart, 64, nullptr);
    EXPECT_EQ(recordsLeft(ring), 1);
}

TEST(MidiOutChanges, UnusableRecordsAreConsumedWithoutAPoint)
{
    MidiOutRing ring;
    // Controller byte 0x80 (128) has no parameter; the two-byte record has no value; both are
    // popped without a point.
    write(ring, kBlockStart, {0xB0, 0x80, 0x01}); // no controller 128
    write(ring, kBlockStart, {0xB0, 0x05});       // no value byte
    ParameterChanges changes(8, 8);
    midiOutToParameterChanges(ring, kBlockStart, 64, &changes);
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_EQ(recordsLeft(ring), 0);

    // A host without room for another parameter: the record is dropped.
    write(ring, kBlockStart, {0xB0, 0x05, 0x01});
    write(ring, kBlockStart + 1, {0xB0, 0x06, 0x01});
    // Room for one parameter: controller 5 gets the only queue, controller 6 gets none and its
    // record is dropped.
    ParameterChanges oneRoom(1, 8);
    midiOutToParameterChanges(ring, kBlockStart, 64, &oneRoom);
    EXPECT_EQ(pointsOf(oneRoom), (std::vector<Point>{{10005, 0, 1 / 127.0}}));
    EXPECT_EQ(recordsLeft(ring), 0);
}

TEST(MidiOutChanges, ReadingContinuesPastTheRingsWrap)
{
    MidiOutRing ring;
    // Fill and drain most of the ring so that the next records wrap its end.
    const std::vector<uint8_t> filler(40, 0xF8);
    // Twenty-two 40-byte records, drained below, move the read position so that the ten records
    // written next straddle the ring's end.
    for (int i = 0; i < 22; ++i)
    {
        write(ring, 0, filler);
    }
    recordsLeft(ring);
    for (int c = 0; c < 10; ++c)
    {
        write(ring, kBlockStart + c, {0xB0, static_cast<uint8_t>(c), 0x7F});
    }
    ParameterChanges changes(16, 8);
    midiOutToParameterChanges(ring, kBlockStart, 64, &changes);
    // Each of controllers 0 to 9 still gets its own queue across the wrap.
    EXPECT_EQ(changes.getParameterCount(), 10);
    EXPECT_EQ(recordsLeft(ring), 0);
}
} // namespace
