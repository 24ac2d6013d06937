/*
 * Feeds readPresetFileState bytes built in every form it reads, some good and some damaged,
 * foreign or misnamed. It checks the text, controller state and bank flag it gives, or the refusal
 * it gives instead. The last test goes through files on disk to check that the extension is read
 * without regard to case, and how unreadable files are refused.
 */
#include "plugin/preset_files/preset_file_reader.h"

#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <gtest/gtest.h>

#include <cstring>

// This file's names stay its own when the tests are compiled together in one unit.
namespace preset_file_reader_test
{

using namespace preset_files;

namespace
{
constexpr int32_t kUniqueId = 0x54735631;
constexpr int32_t kPluginId = 0x1234;
constexpr uint8_t kClassId[16] = {0xA1, 0xB2, 0xC3, 0xD4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Same ids as the head test's owner, so files built here are the plug-in's own.
PresetOwnerIds owner()
{
    PresetOwnerIds ids{kUniqueId, kPluginId, std::array<uint8_t, 16>{}};
    std::memcpy(ids.processorClassId->data(), kClassId, sizeof kClassId);
    return ids;
}

// A short valid preset padded with spaces to `length`. The declaration and root take 31 bytes, so
// presetText(40) adds 9 spaces.
std::string presetText(std::size_t length)
{
    std::string text = "<?xml version=\"1.0\" ?><Preset/>";
    text.resize(length, ' ');
    return text;
}

// A processor state as presetTextOfState reads it: LE int32 byte count, then the text.
std::string stateOf(std::string_view text)
{
    std::string state;
    appendLittleEndian<int32_t>(state, static_cast<int32_t>(text.size()));
    return state.append(text);
}

// A program ("FPCh", 60-byte header) or bank ("FBCh", 160-byte header) file of `chunk`.
std::string fxFile(bool bank, int32_t fxId, std::string_view chunk)
{
    std::string bytes = "CcnK";
    // The size word counts what follows the first 8 bytes: 60 - 8 = 52 for a program and 160 - 8 =
    // 152 for a bank, each plus the chunk.
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>((bank ? 152 : 52) + chunk.size()));
    bytes += bank ? "FBCh" : "FPCh";
    for (const int32_t word : {1, fxId, 1, 1})
        appendBigEndian<int32_t>(bytes, word);
    bytes.append(bank ? 128 : 28, '\0');
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(chunk.size()));
    return bytes.append(chunk);
}

// Empty when refused, so a comparison with an expected text fails instead of reading an empty
// optional.
std::string textOf(const PresetFileRead& read)
{
    return read.state ? read.state->text : std::string();
}
} // namespace

// A program is taken under either of the owner's ids. Id 77 is shown as 0000004D in the refusal
// next to both of the owner's ids.
TEST(PresetFileReader, ProgramFilesOfEitherIdGiveTheirText)
{
    const std::string text = presetText(40);
    EXPECT_EQ(textOf(readPresetFileState(fxpBytes(kUniqueId, "a", text), "fxp", owner())), text);
    EXPECT_EQ(textOf(readPresetFileState(fxpBytes(kPluginId, "a", text), "fxp", owner())), text);
    const PresetFileRead other = readPresetFileState(fxpBytes(77, "a", text), "fxp", owner());
    EXPECT_FALSE(other.state);
    EXPECT_EQ(other.refusal,
              "was made for another plug-in (its id 0000004D, this plug-in's 54735631 or 00001234)");
}

// What a VST 2.4 host saves of the plug-in: the wrapper's chunk, whose controller state follows the
// processor's.
TEST(PresetFileReader, AHostsProgramOrBankTakesTheControllerStateAlong)
{
    const std::string text = presetText(50);
    const std::string chunk = wrapperChunk(stateOf(text), "TSct controller");
    // The same chunk as a program and as a bank. The bank flag must follow the file's form, and
    // the controller state must come through whole.
    for (const bool bank : {false, true})
    {
        const PresetFileRead read =
            readPresetFileState(fxFile(bank, kUniqueId, chunk), bank ? "fxb" : "fxp", owner());
        ASSERT_TRUE(read.state) << bank << ": " << read.refusal;
        EXPECT_EQ(read.state->text, text);
        EXPECT_EQ(read.state->controllerState, "TSct controller");
        EXPECT_EQ(read.state->bank, bank);
    }
}

TEST(PresetFileReader, AVst3PresetLoadsUnderItsOwnNameOrAProgramFilesOfThePluginsClass)
{
    const std::string text = presetText(60);
    const std::string file = vstPresetBytes(kClassId, {}, text);
    EXPECT_EQ(textOf(readPresetFileState(file, "vstpreset", owner())), text);
    EXPECT_EQ(textOf(readPresetFileState(file, "fxp", owner())), text);
    // A copy of the owner's class with only the last bit of its last byte flipped, so a near match
    // is still refused.
    uint8_t otherClass[16] = {};
    std::memcpy(otherClass, kClassId, sizeof otherClass);
    otherClass[15] ^= 1;
    const std::string other = vstPresetBytes(otherClass, {}, text);
    for (const char* extension : {"vstpreset", "fxp"})
    {
        const PresetFileRead read = readPresetFileState(other, extension, owner());
        EXPECT_FALSE(read.state) << extension;
        EXPECT_TRUE(read.refusal.starts_with("is a preset of another plug-in (class ")) << read.refusal;
    }
    // ".fxb" has no VST3 fallback, so the same bytes taken under ".fxp" are refused here.
    EXPECT_FALSE(readPresetFileState(file, "fxb", owner()).state) << "a bank file is a bank or nothing";
}

TEST(PresetFileReader, APropertyListGivesItsText)
{
    const std::string text = presetText(40);
    EXPECT_EQ(textOf(readPresetFileState(auPresetXml("Lead", text), "aupreset", owner())), text);
    // A property list holding no preset text is refused with the same words as a VST3 file that
    // holds none.
    EXPECT_EQ(readPresetFileState("<plist/>", "aupreset", owner()).refusal, "holds no preset");
}

// Each damaged or foreign file must be refused with a reason that is not empty and has no line
// break, since refusals follow a file's name on one line.
TEST(PresetFileReader, DamagedOrForeignFilesAreRefused)
{
    const std::string good = fxpBytes(kUniqueId, "a", presetText(40));
    auto withBigEndian = [&](std::size_t at, int32_t value)
    {
        // The good 40-byte text in a program file, with one big-endian word replaced at an offset.
        std::string bytes = good;
        std::string word;
        appendBigEndian(word, value);
        return bytes.replace(at, 4, word);
    };
    auto withLittleEndian = [&](std::size_t at, auto value)
    {
        std::string bytes = good;
        std::string word;
        appendLittleEndian(word, value);
        return bytes.replace(at, word.size(), word);
    };
    const struct
    {
        const char* what;
        std::string bytes;
        const char* extension;
    } cases[] = {
        {"empty", "", "fxp"},
        {"header only", good.substr(0, 60), "fxp"},
        {"truncated text", good.substr(0, good.size() - 1), "fxp"},
        {"chunk size past the end", withBigEndian(56, 1 << 30), "fxp"},
        {"negative chunk size", withBigEndian(56, -1), "fxp"},
        {"text length past the chunk", withLittleEndian(76, int32_t{41 + 1}), "fxp"},
        {"huge text length", withLittleEndian(76, int32_t{0x7FFFFFFF}), "fxp"},
        {"negative text length", withLittleEndian(76, int32_t{-5}), "fxp"},
        {"controller state the chunk does not hold", withLittleEndian(68, int64_t{4}), "fxp"},
        {"another program's chunk", fxpBytes(kUniqueId, "a", "\x01\x02 binary"), "fxp"},
        {"broken XML", fxpBytes(kUniqueId, "a", "<Preset><Param id="), "fxp"},
        {"broken XML in a property list", auPresetXml("a", "<Preset"), "aupreset"},
        {"no VST3 preset", "RIFF", "vstpreset"},
    };
    for (const auto& c : cases)
    {
        const PresetFileRead read = readPresetFileState(c.bytes, c.extension, owner());
        EXPECT_FALSE(read.state) << c.what;
        EXPECT_FALSE(read.refusal.empty()) << c.what;
        EXPECT_EQ(read.refusal.find('\n'), std::string::npos) << c.what;
    }
}

// Reads through the file system, where the extension comes from the path and is lowered before it
// is used.
TEST(PresetFileReader, FilesReadByTheirExtension)
{
    platform::testing_support::TempFolder folder;
    const std::string text = presetText(100);
    ASSERT_TRUE(writeFxp(folder / "a.FXP", kUniqueId, "A", text));
    EXPECT_EQ(textOf(readPresetFileState(folder / "a.FXP", owner())), text);
    // The system's reason follows ("No such file or directory", or Windows' words for it).
    const std::string missing = readPresetFileState(folder / "missing.fxp", owner()).refusal;
    // Only the fixed start is compared, since the system's wording varies. The length check asks
    // that some reason follows it.
    EXPECT_TRUE(missing.starts_with("cannot be read: ") && missing.size() > 20) << missing;
    // Writing into a folder that does not exist fails rather than creating the folders.
    EXPECT_FALSE(writeFxp(folder / "no/such/folder/a.fxp", kUniqueId, "A", text));
    ASSERT_TRUE(writeAuPreset(folder / "b.aupreset", "B", text));
    EXPECT_EQ(textOf(readPresetFileState(folder / "b.aupreset", owner())), text);
}

} // namespace preset_file_reader_test
