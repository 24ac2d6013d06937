/*
 * Checks the ring's word layout from outside: the helpers set both positions directly and apply
 * the reader's advance rule to Words(). This lets the tests pin record sizes, wrap markers near
 * the end, the reserved free word and the behaviour of a full ring.
 */
#include "engine/master/midi_out_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The bytes count up from `first`, so two payloads can be told apart; values past 255 wrap as
// uint8_t.
std::vector<uint8_t> bytesOf(int32_t count, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
    return bytes;
}

// Moves both positions to `position` (an empty ring there).
void emptyAt(MidiOutRing& ring, int64_t position)
{
    ring.readPosition = position;
    ring.writePosition = position;
}

// The reader's rule for a record at `position`: advance (count + 15) / 4 words.
int64_t nextRecord(const MidiOutRing& ring, int64_t position)
{
    // Uses the same arithmetic as RecordWords, so it checks the marker counts exactly as a reader
    // in place would advance on them.
    return (position + (ring.Words()[position + 2] + 15) / 4) % MidiOutRing::kWords;
}

int64_t timeAt(const MidiOutRing& ring, int64_t position)
{
    int64_t time = 0;
    std::memcpy(&time, &ring.Words()[position], sizeof time);
    return time;
}
} // namespace

TEST(MidiOutRing, RecordsTakeThreeHeaderWordsAndTheirBytesRoundedUpToWords)
{
    MidiOutRing ring;
    const auto three = bytesOf(3);
    ring.Write(100, three.data(), 3);
    // Three bytes take (3 + 15) / 4 = 4 words, and seventeen take 32 / 4 = 8, so the position ends
    // at 4 + 8 = 12.
    EXPECT_EQ(ring.writePosition, 4);
    const auto seventeen = bytesOf(17);
    ring.Write(101, seventeen.data(), 17);
    EXPECT_EQ(ring.writePosition, 12);

    MidiOutRing::Record record{};
    ASSERT_TRUE(ring.Peek(record));
    EXPECT_EQ(record.time, 100);
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + record.byteCount), three);
    ring.Pop();
    ASSERT_TRUE(ring.Peek(record));
    EXPECT_EQ(record.time, 101);
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + record.byteCount), seventeen);
    ring.Pop();
    EXPECT_FALSE(ring.Peek(record));
}

TEST(MidiOutRing, ARecordThatDoesNotFitBeforeTheEndFollowsAWrapMarker)
{
    MidiOutRing ring;
    emptyAt(ring, 1020);
    const auto five = bytesOf(5);
    // Five bytes need 5 words, and 1020 + 5 passes 1024, so a marker with count 4 goes at 1020 and
    // the record starts at 0. The write position ends at 5.
    ring.Write(7, five.data(), 5);

    EXPECT_EQ(timeAt(ring, 1020), MidiOutRing::kWrapMarkerTime);
    EXPECT_EQ(ring.Words()[1022], 4);
    EXPECT_EQ(nextRecord(ring, 1020), 0);
    EXPECT_EQ(timeAt(ring, 0), 7);
    EXPECT_EQ(ring.writePosition, 5);

    MidiOutRing::Record record{};
    ASSERT_TRUE(ring.Peek(record));
    EXPECT_EQ(record.time, 7);
    EXPECT_EQ(ring.readPosition, 0);
}

TEST(MidiOutRing, AWrapMarkerNearTheEndStaysInsideTheStorageAndLeadsReadersToWordZero)
{
    // The marker counts come out as 0, -4 and -8. They advance 3, 2 and 1 words, and each lands on
    // 1024, which wraps to 0. The headers at 1022 and 1023 reach into the spare words.
    for (int64_t start : {1021, 1022, 1023})
    {
        MidiOutRing ring;
        emptyAt(ring, start);
        const auto bytes = bytesOf(4);
        ring.Write(9, bytes.data(), 4);
        EXPECT_EQ(timeAt(ring, start), MidiOutRing::kWrapMarkerTime) << start;
        EXPECT_EQ(nextRecord(ring, start), 0) << start;
        EXPECT_EQ(timeAt(ring, 0), 9) << start;

        MidiOutRing::Record record{};
        ASSERT_TRUE(ring.Peek(record)) << start;
        EXPECT_EQ(record.time, 9);
        EXPECT_EQ(record.byteCount, 4);
    }
}

TEST(MidiOutRing, OneWordAlwaysStaysFree)
{
    MidiOutRing ring;
    // A four-word record needs five free words.
    ring.readPosition = 10;
    // The free words are 10 - 6 = 4, so 4 * 4 - 4 = 12 bytes are usable. That is less than the 4 +
    // 12 needed, so the record is dropped.
    ring.writePosition = 6; // free: 4 words
    const auto four = bytesOf(4);
    ring.Write(1, four.data(), 4); // needs 4 words
    EXPECT_EQ(ring.writePosition, 6);

    ring.writePosition = 5; // free: 5 words
    ring.Write(1, four.data(), 4);
    EXPECT_EQ(ring.writePosition, 9);
}

TEST(MidiOutRing, ARingFullOfRecordsDropsFurtherOnesAndKeepsTheOldOnes)
{
    MidiOutRing ring;
    const auto three = bytesOf(3);
    int written = 0;
    // With the read position at 0, each record takes 4 words. After 255 of them the write position
    // is 1020, leaving 4 free words, 12 usable bytes, fewer than 15. Every later write is dropped
    // and none wraps.
    for (int i = 0; i < 400; ++i)
    {
        const int64_t before = ring.writePosition;
        ring.Write(i, three.data(), 3);
        if (ring.writePosition != before)
            ++written;
    }
    EXPECT_EQ(written, 255); // 1023 usable words, 4 per record

    MidiOutRing::Record record{};
    for (int i = 0; i < written; ++i)
    {
        ASSERT_TRUE(ring.Peek(record));
        EXPECT_EQ(record.time, i);
        ring.Pop();
    }
    EXPECT_FALSE(ring.Peek(record));
}
