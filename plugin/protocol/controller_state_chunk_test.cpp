/*
 * Tests for the controller state chunk. Names written to a memory stream must come back unchanged.
 * A table of byte strings is read both whole and from a stream, and the two readers must agree on
 * every case. A stream reader must stop right after the fields it knows. int32Bytes and chunk
 * build the expected bytes by hand, without the code under test.
 */
#include "plugin/protocol/controller_state_chunk.h"

#include "vst/memory_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using namespace vst3;
using controller_state_chunk::kMaxNameBytes;

std::string int32Bytes(int32_t value)
{
    // Little-endian as the chunk layout requires: 1 becomes 01 00 00 00, and -1 becomes four 0xFF
    // bytes.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
    {
        bytes[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string chunk(std::string_view tag, int32_t version, int32_t count, std::string_view rest)
{
    return std::string(tag) + int32Bytes(version) + int32Bytes(count) + std::string(rest);
}

TEST(ControllerStateChunk, NamesRoundTripAndAnEmptyStateWritesNoBytes)
{
    // The names cover a single byte, a space, multibyte UTF-8 and exactly kMaxNameBytes bytes, the
    // largest name a reader accepts.
    for (const std::string& name : {std::string("A"), std::string("Take 3"),
                                    std::string("Grüße \xE2\x99\xAA"), std::string(kMaxNameBytes, 'x')})
    {
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
        ASSERT_TRUE(writeControllerState(stream.get(), {name}));
        // The written bytes are compared with a chunk built by hand, so the writer and the reader
        // cannot share one mistake unseen.
        EXPECT_EQ(stream->bytes(), chunk("TSct", 1, static_cast<int32_t>(name.size()), name));
        auto back = Ptr<MemoryStream>::adopt(new MemoryStream(stream->bytes()));
        const std::optional<ControllerState> state = readControllerState(back.get());
        ASSERT_TRUE(state);
        EXPECT_EQ(state->programName, name);
    }
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
    // Passing {} gives a state with an empty programName.
    ASSERT_TRUE(writeControllerState(stream.get(), {}));
    EXPECT_TRUE(stream->bytes().empty()) << "a state of nothing is what older controllers wrote";
}

TEST(ControllerStateChunk, BytesReadAsTheirStateOrAsNone)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::optional<std::string> name; // nullopt: not a chunk
    };
    // The count, not the byte length, decides the name: a count of 2 over "Leadmore" gives "Le".
    // The cut header has 7 bytes, short of the 12 a header needs. A count one above the limit is
    // refused even though enough bytes follow.
    const Case cases[] = {
        {"no bytes, as older controllers wrote", "", ""},
        {"a name", chunk("TSct", 1, 4, "Lead"), "Lead"},
        {"an empty name", chunk("TSct", 1, 0, ""), ""},
        {"a later version's fields after the name", chunk("TSct", 2, 4, "Lead\x07\0\0\0more"), "Lead"},
        {"bytes after the name", chunk("TSct", 1, 2, "Leadmore"), "Le"},
        {"another tag", chunk("TScx", 1, 4, "Lead"), std::nullopt},
        {"version 0", chunk("TSct", 0, 4, "Lead"), std::nullopt},
        {"a negative version", chunk("TSct", -1, 4, "Lead"), std::nullopt},
        {"a negative count", chunk("TSct", 1, -4, "Lead"), std::nullopt},
        {"a count beyond the bytes", chunk("TSct", 1, 5, "Lead"), std::nullopt},
        {"a count above the limit", chunk("TSct", 1, kMaxNameBytes + 1, std::string(kMaxNameBytes + 1, 'x')),
         std::nullopt},
        {"a cut header", std::string("TSct\x01\0\0", 7), std::nullopt},
        {"text", "<Preset/>", std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::optional<ControllerState> fromBytes = controllerStateFromBytes(c.bytes);
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream(c.bytes));
        const std::optional<ControllerState> fromStream = readControllerState(stream.get());
        // The stream reader takes another path from the whole reader: it reads the header, then
        // only the name bytes. It must still reach the same verdict on each case.
        ASSERT_EQ(fromBytes.has_value(), c.name.has_value()) << c.what;
        ASSERT_EQ(fromStream.has_value(), c.name.has_value()) << c.what;
        if (c.name)
        {
            EXPECT_EQ(fromBytes->programName, *c.name) << c.what;
            EXPECT_EQ(fromStream->programName, *c.name) << c.what;
        }
    }
}

TEST(ControllerStateChunk, AStreamIsReadNoFurtherThanTheFieldsItKnows)
{
    // Version 3 shows that any version above 1 is read through its known fields.
    const std::string known = chunk("TSct", 3, 4, "Lead");
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream(known + "later fields"));
    ASSERT_TRUE(readControllerState(stream.get()));
    int64 position = -1;
    ASSERT_EQ(stream->tell(&position), kResultOk);
    // The position must sit at the end of the known chunk, so "later fields" stay unread for
    // whatever reads the stream next.
    EXPECT_EQ(position, static_cast<int64>(known.size()));
    EXPECT_FALSE(readControllerState(nullptr));
}
} // namespace
