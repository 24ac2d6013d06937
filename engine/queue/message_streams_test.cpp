/*
 * Checks the byte layout that streams put on a ring, and how bounded input streams and
 * ReadWideText treat short or corrupt payloads.
 */
#include "engine/queue/message_streams.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/queue/four_char_id.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/que_message.h"

namespace
{

std::vector<uint8_t> drain(lock_free_fifo& ring)
{
    // Reads every sent byte so a test can compare the whole stream at once.
    std::vector<uint8_t> out(static_cast<std::size_t>(ring.ReadableBytes()));
    ring.Read(static_cast<int32_t>(out.size()), out.data());
    return out;
}

TEST(FourCharId, PacksTheFirstCharacterIntoTheMostSignificantByte)
{
    // static_assert checks these at compile time, which requires makeFourCharId to be usable in
    // constant expressions.
    static_assert(makeFourCharId("ppc") == 0x70706300);
    static_assert(makeFourCharId("sdk") == 0x73646B00);
    static_assert(makeFourCharId("lern") == 0x6C65726E);
    static_assert(que_msg_id::CCID == 0x43434944);
    // Characters count as signed bytes, as the packing arithmetic prescribes.
    EXPECT_EQ(makeFourCharId('\x80', 0, 0, 0), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(makeFourCharId('a', 'b', 'c', '\xFF'), 0x616262FF);
}

TEST(MessageStreams, AHeaderGoesOutAsThreeLittleEndianInt32s)
{
    lock_free_fifo ring(64);
    my_msg_que_output_stream out(ring, -4, que_msg_id::ltnc);
    // The int32 2 that follows the header is the payload size, and it matches the two bytes after
    // it: a uint8, then a bool sent as one byte.
    out << int32_t{2} << uint8_t{0xAB} << true;
    ring.Send();
    EXPECT_EQ(drain(ring), (std::vector<uint8_t>{0xFC, 0xFF, 0xFF, 0xFF, // handle -4
                                                 'c', 'n', 't', 'l',     // "ltnc", little-endian
                                                 2, 0, 0, 0, 0xAB, 1}));
}

TEST(MessageStreams, WithoutAnIdNothingIsWrittenAtConstruction)
{
    lock_free_fifo ring(64);
    my_msg_que_output_stream out(ring);
    // Send() publishes whatever was written, so an empty ring shows that the one-argument
    // constructor wrote nothing.
    ring.Send();
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(MessageStreams, WideTextIsACountAndRawUtf16CodeUnits)
{
    lock_free_fifo ring(64);
    my_msg_que_output_stream out(ring);
    out.WriteWideText(u"A\u00E9\U0001F600"); // a surrogate pair counts as two units
    ring.Send();
    EXPECT_EQ(drain(ring), (std::vector<uint8_t>{4, 0, 0, 0, 'A', 0, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(MessageStreams, ABoundedInputStreamNeverReadsPastItsPayload)
{
    lock_free_fifo ring(64);
    my_msg_que_output_stream out(ring);
    out << int32_t{11} << int32_t{22} << int32_t{33};
    ring.Send();

    my_msg_que_input_stream payload(ring, 6); // the first int32 and half of the second
    EXPECT_EQ(payload.BytesLeft(), 6);
    int32_t a = 0, b = -1;
    payload >> a >> b;
    EXPECT_EQ(a, 11);
    // 22 fits in the low two bytes, so the zero-filled high half leaves its value intact.
    EXPECT_EQ(b, 22); // low half read, high half beyond the payload reads as zero
    EXPECT_EQ(payload.BytesLeft(), 0);
    EXPECT_EQ(ring.ReadableBytes(), 6); // the queue gave exactly six bytes

    // A second bounded stream over the last 6 bytes reads 2 of them, and SkipRest() drops the
    // other 4.
    my_msg_que_input_stream rest(ring, 6);
    int16_t skipped = 0;
    rest >> skipped;
    rest.SkipRest();
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(MessageStreams, WideTextReadsBackAndCorruptCountsGiveEmptyText)
{
    struct Case
    {
        int32_t count;
        int32_t unitsAvailable;
        std::u16string expected;
    };
    const Case cases[] = {
        {3, 3, u"xyz"},    {0, 3, u""}, {-1, 3, u""}, // negative
        {4, 3, u""},                                  // longer than the payload
        {1 << 30, 3, u""},                            // absurd: must not allocate a gigabyte
    };
    for (const Case& c : cases)
    {
        lock_free_fifo ring(64);
        my_msg_que_output_stream out(ring);
        out << c.count;
        out.Write(u"xyz", c.unitsAvailable * 2);
        ring.Send();
        // The payload is bounded to exactly the bytes written. A count above the available units
        // therefore fails the BytesLeft() check, and that includes 1 << 30.
        my_msg_que_input_stream payload(ring, 4 + c.unitsAvailable * 2);
        EXPECT_EQ(payload.ReadWideText(), c.expected) << "count " << c.count;
    }
}

// The operator reads a bool as one byte and takes any nonzero value as true, not only 1.
TEST(MessageStreams, AnyNonZeroByteReadsAsTrue)
{
    lock_free_fifo ring(16);
    my_msg_que_output_stream out(ring);
    out << uint8_t{2} << uint8_t{0};
    ring.Send();
    // An unbounded stream is used because this test needs no payload limit.
    my_msg_que_input_stream in(ring);
    bool first = false, second = true;
    in >> first >> second;
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

} // namespace
