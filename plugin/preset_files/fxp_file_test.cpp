/*
 * Tests the program file's layout byte by byte and the name cut that keeps whole UTF-8 characters.
 * It also checks that program and bank files give back their chunk and fxID, and that files and
 * wrapper chunks that do not fit are refused. fxbBytes builds bank files in the layout
 * fxChunkFromBytes expects.
 */
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"

#include <gtest/gtest.h>

using namespace preset_files;
using namespace std::string_literals;

namespace
{
// Any id serves here; the tests only check that it comes back at offset 16.
constexpr int32_t kUniqueId = 0x54735631;

// The result is padded with spaces to exactly `length` bytes. A length under the header's 31 bytes
// cuts the header, which only the name tests do.
std::string presetText(std::size_t length)
{
    std::string text = "<?xml version=\"1.0\" ?><Preset/>";
    text.resize(length, ' ');
    return text;
}
} // namespace

TEST(FxpFile, LayoutOfAThousandByteText)
{
    const std::string bytes = fxpBytes(kUniqueId, "Init", presetText(1000));
    // 1080 = 60 header bytes + 16 wrapper size bytes + 4 length bytes + 1000 text bytes.
    ASSERT_EQ(bytes.size(), 1080u);
    EXPECT_EQ(bytes.substr(0, 4), "CcnK");
    EXPECT_EQ(readBigEndian<int32_t>(bytes, 4), 1072);
    EXPECT_EQ(bytes.substr(8, 4), "FPCh");
    EXPECT_EQ(readBigEndian<int32_t>(bytes, 12), 1);
    EXPECT_EQ(readBigEndian<int32_t>(bytes, 16), kUniqueId);
    EXPECT_EQ(readBigEndian<int32_t>(bytes, 20), 1);
    EXPECT_EQ(readBigEndian<int32_t>(bytes, 24), 1);
    // The name is followed by zeros up to the end of the 28-byte field.
    EXPECT_EQ(bytes.substr(28, 5), std::string("Init\0", 5));
    EXPECT_EQ(readBigEndian<int32_t>(bytes, 56), 1020);
    // The component state is the 4-byte length plus the 1000-byte text.
    EXPECT_EQ(readLittleEndian<int64_t>(bytes, 60), 1004);
    EXPECT_EQ(readLittleEndian<int64_t>(bytes, 68), 0);
    EXPECT_EQ(readLittleEndian<int32_t>(bytes, 76), 1000);
    EXPECT_EQ(bytes.substr(80), presetText(1000));
}

TEST(FxpFile, ProgramNameIsCutTo27BytesAndAZero)
{
    const std::string bytes = fxpBytes(kUniqueId, std::string(30, 'n'), presetText(10));
    // Thirty ASCII bytes are cut to 27, leaving the last byte of the field zero.
    EXPECT_EQ(bytes.substr(28, 28), std::string(27, 'n') + '\0');
    // A character that would be cut in two is left out whole: "é" is two bytes, "€" three.
    EXPECT_EQ(fxpBytes(kUniqueId, std::string(26, 'n') + "\xC3\xA9", presetText(10)).substr(28, 28),
              std::string(26, 'n') + std::string(2, '\0'));
    EXPECT_EQ(fxpBytes(kUniqueId, std::string(25, 'n') + "\xE2\x82\xAC", presetText(10)).substr(28, 28),
              std::string(25, 'n') + std::string(3, '\0'));
    // Here 24 + 3 bytes is exactly 27, so the "€" fits whole and is kept.
    EXPECT_EQ(fxpBytes(kUniqueId, std::string(24, 'n') + "\xE2\x82\xAC", presetText(10)).substr(28, 28),
              std::string(24, 'n') + "\xE2\x82\xAC" + '\0');
}

namespace
{
// A bank file: the program file's first 28 bytes with "FBCh", 128 reserved bytes, the chunk size
// at 156 and the chunk from 160.
std::string fxbBytes(int32_t fxId, std::string_view chunk)
{
    std::string bytes = "CcnK";
    // 152 is the 160-byte bank header less the 8 bytes up to and including the size field.
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(152 + chunk.size()));
    bytes += "FBCh";
    // These are the words at 12, 16, 20 and 24, the same places the program header uses.
    for (const int32_t word : {1, fxId, 1, 1})
        appendBigEndian<int32_t>(bytes, word);
    bytes.append(128, '\0');
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(chunk.size()));
    bytes += chunk;
    return bytes;
}
} // namespace

TEST(FxChunkFile, ProgramAndBankFilesGiveTheirChunkAndId)
{
    // The `s` literal keeps the embedded zeros: an int32 LE length of 5, then a 5-byte text.
    const std::string state = "\x05\0\0\0<?x/>"s;
    const std::string chunk = wrapperChunk(state, "ctl");
    const auto program = fxChunkFromBytes(fxpBytes(0x1234, "P", "<?xml?>"));
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->bank);
    EXPECT_EQ(program->fxId, 0x1234);
    // 16 wrapper size bytes + 4 length bytes + the 7-byte text.
    EXPECT_EQ(program->chunk.size(), 20u + 7u);
    const std::string bankBytes = fxbBytes(0x4321, chunk);
    const auto bank = fxChunkFromBytes(bankBytes);
    ASSERT_TRUE(bank);
    EXPECT_TRUE(bank->bank);
    EXPECT_EQ(bank->fxId, 0x4321);
    EXPECT_EQ(bank->chunk, chunk);
    const auto states = splitWrapperChunk(bank->chunk);
    ASSERT_TRUE(states);
    EXPECT_EQ(states->component, state);
    // A non-empty controller state also splits, as long as the two sizes fill the chunk.
    EXPECT_EQ(states->controller, "ctl");
}

TEST(FxChunkFile, FilesWithoutAFittingChunkAreRefused)
{
    const std::string bank = fxbBytes(1, wrapperChunk("abcd", ""));
    // Overwrites the big-endian word at `at` with `value`.
    auto withWord = [](std::string bytes, std::size_t at, int32_t value)
    {
        std::string word;
        appendBigEndian<int32_t>(word, value);
        return bytes.replace(at, 4, word);
    };
    // The bank's chunk is 20 bytes in a 180-byte file. The 100-byte cut passes the 60-byte check
    // but not the 160-byte one, and a chunk size of 1000 exceeds the 20 bytes that follow the
    // header.
    const struct
    {
        const char* what;
        std::string bytes;
    } files[] = {
        {"empty", ""},
        {"parameter bank", bank.substr(0, 8) + "FxBk" + bank.substr(12)},
        {"parameter program", bank.substr(0, 8) + "FxCk" + bank.substr(12)},
        {"no CcnK", "CcnX" + bank.substr(4)},
        {"bank header cut", bank.substr(0, 100)},
        {"chunk past the end", withWord(bank, 156, 1000)},
        {"negative chunk size", withWord(bank, 156, -1)},
    };
    for (const auto& f : files)
        EXPECT_FALSE(fxChunkFromBytes(f.bytes)) << f.what;

    // Sizes of 4 for the component and 0 for the controller, so exactly four state bytes must
    // follow.
    std::string sizes;
    appendLittleEndian<int64_t>(sizes, 4);
    appendLittleEndian<int64_t>(sizes, 0);
    // "abc" leaves 3 bytes for a 4-byte component, and "abcde" leaves 1 byte where the controller
    // claims 0. The int64 maximum controller size fails against 0 remaining bytes, and all-ones
    // bytes read as -1.
    const struct
    {
        const char* what;
        std::string chunk;
    } chunks[] = {
        {"shorter than its sizes", sizes.substr(0, 15)},
        {"component past the end", sizes + "abc"},
        {"bytes left over", sizes + "abcde"},
        {"huge controller size",
         wrapperChunk("", "").replace(8, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f"))},
        {"negative component size", wrapperChunk("", "").replace(0, 8, std::string(8, '\xff'))},
    };
    for (const auto& c : chunks)
        EXPECT_FALSE(splitWrapperChunk(c.chunk)) << c.what;
    // Exactly four state bytes fit the sizes.
    EXPECT_TRUE(splitWrapperChunk(sizes + "abcd"));
}
