/*
 * Tests the processor state chunk: a four-byte little-endian count followed by that many bytes of
 * text. A local helper builds the expected bytes, with the count set apart from the text so that
 * mismatched and corrupt headers can be made. A stream with a fixed byte budget checks that
 * refused or short writes make writing fail. Reads are checked for round trips, counts that need
 * more than one byte, trailing bytes left unread, streams shorter than their count, and negative
 * or oversized counts, which give no value.
 */
#include "plugin/protocol/processor_state_chunk.h"

#include "engine/util/preset_text_limit.h"
#include "vst/memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace vst3;

// The count is a separate argument from the text, so a header can claim more or fewer bytes than
// follow it.
std::string chunk(int32_t count, std::string_view text)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
    {
        // Least significant byte first: 300 is 0x12C, giving 2C 01 00 00. A negative count goes in
        // as its two's-complement bits, so -1 becomes FF FF FF FF.
        bytes[i] = static_cast<char>((static_cast<uint32_t>(count) >> (8 * i)) & 0xFF);
    }
    return bytes + std::string(text);
}

// A stream that takes at most `room` bytes in all, then refuses or writes short.
class FullStream : public RefCounted, public IBStream
{
public:
    explicit FullStream(int32 room) : room_(room) {}
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    tresult read(void*, int32, int32* n) override
    {
        if (n)
            *n = 0;
        return kResultFalse;
    }
    tresult write(void*, int32 size, int32* n) override
    {
        // The budget is shared by every write on the stream. With room 7, the four-byte count
        // leaves 3, so a six-byte text is written short as 3 bytes.
        const int32 taken = std::min(size, room_);
        room_ -= taken;
        if (n)
            *n = taken;
        // A short write still returns kResultOk, so the writer has to compare the reported count
        // with the size to see the failure. An empty write succeeds even when the room is gone.
        return taken > 0 || size == 0 ? kResultOk : kResultFalse;
    }
    tresult seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult tell(int64*) override { return kNotImplemented; }

private:
    int32 room_;
};

TEST(ProcessorStateChunk, RoundTripIsFourBytesLongerThanTheText)
{
    // The text holds multi-byte UTF-8 characters, so the count must be its length in bytes, not in
    // characters.
    const std::string text = "<?xml version=\"1.0\"?><Preset>\xC3\xA9t\xC3\xA9</Preset>";
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
    ASSERT_TRUE(writeProcessorStateChunk(stream.get(), text));
    EXPECT_EQ(stream->bytes().size(), text.size() + 4);
    EXPECT_EQ(stream->bytes(), chunk(static_cast<int32_t>(text.size()), text));

    // Writing leaves the position at the end, so the stream is rewound before reading.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(readProcessorStateChunk(stream.get()), text);
}

TEST(ProcessorStateChunk, TheCountReadsAllFourBytesAndStopsBeforeWhatFollows)
{
    // Counts that need the second, third and fourth byte; bytes after the counted text belong to
    // whoever wrote them, not to the text.
    for (const int32_t size : {255, 256, 300, 65536 + 7})
    {
        std::string text(static_cast<std::size_t>(size), 'x');
        text.front() = '<';
        text.back() = '>';
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream(chunk(size, text) + "TRAILING"));
        EXPECT_EQ(readProcessorStateChunk(stream.get()), text) << size;
        int64 position = 0;
        stream->tell(&position);
        // The position stops right after the counted text, leaving "TRAILING" unread for whatever
        // reads next.
        EXPECT_EQ(position, size + 4) << size;
    }
}

TEST(ProcessorStateChunk, AnEmptyTextIsALengthOfZero)
{
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
    ASSERT_TRUE(writeProcessorStateChunk(stream.get(), {}));
    EXPECT_EQ(stream->bytes(), std::string(4, '\0'));
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(readProcessorStateChunk(stream.get()), std::string());
}

TEST(ProcessorStateChunk, AStreamThatEndsEarlyGivesTheBytesItHolds)
{
    // A count of 10 with only 6 bytes behind it gives those 6 bytes instead of failing.
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream(chunk(10, "abcdef")));
    EXPECT_EQ(readProcessorStateChunk(stream.get()), "abcdef");

    // Bytes after the counted text are not part of it.
    stream = Ptr<MemoryStream>::adopt(new MemoryStream(chunk(3, "abcdef")));
    EXPECT_EQ(readProcessorStateChunk(stream.get()), "abc");

    // A huge count with a few bytes behind it costs only those bytes.
    stream =
        Ptr<MemoryStream>::adopt(new MemoryStream(chunk(static_cast<int32_t>(kMaxPresetTextBytes), "xy")));
    // A count of exactly kMaxPresetTextBytes is accepted, while one more is refused in the next
    // test.
    EXPECT_EQ(readProcessorStateChunk(stream.get()), "xy");
}

TEST(ProcessorStateChunk, CorruptCountsAndShortHeadersRestoreNothing)
{
    // 100 MB is far past any real state: a host that hands such a count gets an answer at once.
    for (const std::string& bytes :
         {chunk(-1, "abc"), chunk(static_cast<int32_t>(kMaxPresetTextBytes) + 1, "abc"),
          chunk(100 * 1024 * 1024, "abc"), std::string("\x05\x00", 2), std::string()})
    {
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream(bytes));
        // The two-byte and empty inputs are too short to hold the four-byte count at all.
        EXPECT_FALSE(readProcessorStateChunk(stream.get()).has_value()) << bytes.size();
    }
    EXPECT_FALSE(readProcessorStateChunk(nullptr).has_value());
}

TEST(ProcessorStateChunk, AFailedWriteIsReported)
{
    // Rooms 0 and 2 cut the count itself, 4 leaves nothing for the text, and 7 leaves three of its
    // six bytes. A room of 10 fits exactly 4 + 6.
    for (const int32 room : {0, 2, 4, 7})
    {
        auto stream = Ptr<FullStream>::adopt(new FullStream(room));
        EXPECT_FALSE(writeProcessorStateChunk(stream.get(), "preset")) << room;
    }
    auto roomy = Ptr<FullStream>::adopt(new FullStream(10));
    EXPECT_TRUE(writeProcessorStateChunk(roomy.get(), "preset"));
    EXPECT_FALSE(writeProcessorStateChunk(nullptr, "preset"));
}
} // namespace
