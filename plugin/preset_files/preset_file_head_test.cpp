/*
 * Checks readPresetFileHead against readPresetFileState on the same files on disk. Each preset
 * text is written in every form (VST3 preset, program, bank, property list, bare text, and a VST3
 * preset under an ".fxp" name), or as a damaged or foreign container. For each file the test
 * expects both readers to agree: either both take it, or both refuse it with the same words. When
 * the list takes a file, it must also give the root element's category.
 */
#include "plugin/preset_files/preset_file_head.h"

#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <gtest/gtest.h>

#include <cstring>

// This file's names stay its own when the tests are compiled together in one unit.
namespace preset_file_head_test
{

using namespace preset_files;

namespace
{
// The owner's ids that every file here is built with or checked against; a file built with any
// other id or class is another plug-in's.
constexpr int32_t kUniqueId = 0x54735631;
constexpr int32_t kPluginId = 0x1234;
constexpr uint8_t kClassId[16] = {0xA1, 0xB2, 0xC3, 0xD4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The owner has all three ids set, so a file is its own by the VST 2.4 unique id, by the plug-in
// id, or by the processor class.
PresetOwnerIds owner()
{
    PresetOwnerIds ids{kUniqueId, kPluginId, std::array<uint8_t, 16>{}};
    std::memcpy(ids.processorClassId->data(), kClassId, sizeof kClassId);
    return ids;
}

// A bank file of `text`, laid out like the reader test's fxFile for a bank: "CcnK", the byte count
// after the first 8 bytes (152 header bytes plus the chunk), "FBCh", four words, 128 zero bytes,
// the chunk's size, then the chunk. The chunk wraps a processor state (LE int32 length, then the
// text) with an empty controller state.
std::string bankOf(const std::string& text)
{
    std::string state;
    appendLittleEndian<int32_t>(state, static_cast<int32_t>(text.size()));
    state += text;
    const std::string chunk = wrapperChunk(state, "");
    std::string bank = "CcnK";
    appendBigEndian<int32_t>(bank, static_cast<int32_t>(152 + chunk.size()));
    bank += "FBCh";
    for (const int32_t word : {1, kUniqueId, 1, 1})
        appendBigEndian<int32_t>(bank, word);
    bank.append(128, '\0');
    appendBigEndian<int32_t>(bank, static_cast<int32_t>(chunk.size()));
    return bank + chunk;
}
} // namespace

// The list's rule is the load's, as far as a file's head shows it: every file the load takes the
// list takes with its category, and every file the load refuses for what its head holds the list
// refuses for the same reason, in every form; only a text longer than the head read and broken
// past its root's start tag is listed and then refused when chosen.
TEST(PresetFileHead, TheListTakesAndRefusesWhatTheLoadDoesForTheSameReason)
{
    // The plug-in's own preset, whose root carries its plug-in id and the category "Bass".
    const std::string own = "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"00001234\" category=\"Bass\">\n"
                            " <Param id=\"1\" val=\"0.5\" />\n</Preset>\n";
    // Cuts the last 10 characters ("</Preset>\n"), puts 200000 spaces in their place, then closes
    // the root again. The text stays well-formed but is far longer than kPresetHeadBytes (65536),
    // so the list sees only the root's start tag while the load parses it all.
    const std::string padded = own.substr(0, own.size() - 10) + std::string(200000, ' ') + "</Preset>\n";
    struct Case
    {
        const char* what;
        std::string text;
        bool loads;
    };
    // The texts the load takes are the plug-in's own, the padded one, and an older one whose
    // "Parameters" root names no plug-in id. Each other case breaks one of presetTextRefusal's
    // rules.
    const Case cases[] = {
        {"the plug-in's own", own, true},
        {"its own, longer than the head read", padded, true},
        {"an older one, naming no plug-in",
         "<!-- old --><Parameters category='Old'><Param id='1' val='1'/></Parameters>", true},
        {"another root element", "<Foo><Bar val=\"1\"/></Foo>", false},
        {"another plug-in's id", "<Preset pluginId=\"00004321\"/>", false},
        {"a plug-in id that is no number", "<Preset pluginId='12x4'/>", false},
        {"no XML", "just words", false},
        {"a root element left open", "<Preset>", false},
        {"two root elements", own + "<Preset/>", false},
    };
    platform::testing_support::TempFolder folder;
    for (const Case& c : cases)
    {
        // The same text in each form the reader tells apart by extension. "vst3.fxp" holds VST3
        // preset bytes under a program file's name, so it takes the fallback in readFxState.
        const struct
        {
            const char* name;
            std::string bytes;
        } forms[] = {
            {"a.vstpreset", vstPresetBytes(kClassId, {}, c.text)},
            {"a.fxp", fxpBytes(kUniqueId, "p", c.text)},
            {"a.fxb", bankOf(c.text)},
            {"a.aupreset", auPresetXml("p", c.text)},
            {"a.xmlpreset", c.text},
            {"vst3.fxp", vstPresetBytes(kClassId, {}, c.text)},
        };
        for (const auto& form : forms)
        {
            SCOPED_TRACE(std::string(c.what) + " in " + form.name);
            const std::string path = folder / form.name;
            ASSERT_TRUE(writePresetFileBytes(path, form.bytes));
            // Both readers get the same file and owner. The refusals must match word for word, and
            // both are empty when the file is taken.
            const PresetFileRead whole = readPresetFileState(path, owner());
            const PresetFileHead head = readPresetFileHead(path, owner());
            EXPECT_EQ(whole.state.has_value(), c.loads) << whole.refusal;
            EXPECT_EQ(head.category.has_value(), c.loads) << head.refusal;
            EXPECT_EQ(head.refusal, whole.refusal);
            if (head.category)
            {
                // Only the older text carries "Old"; every other taken text is the own preset or
                // its padded copy, whose category is "Bass".
                EXPECT_EQ(*head.category, c.text.find("Old") != std::string::npos ? "Old" : "Bass");
            }
        }
    }
}

// Files whose container is broken or another plug-in's are refused by the list as by the load.
TEST(PresetFileHead, BrokenOrForeignContainersAreRefusedAsTheLoadRefusesThem)
{
    const std::string own = "<Preset pluginId=\"00001234\"/>";
    const std::string vstPreset = vstPresetBytes(kClassId, {}, own);
    // Each case below damages or swaps one part of an otherwise good file, so the container, not
    // the text, is what is refused.
    std::string longerText = vstPreset;
    longerText.replace(48, 4, std::string("\xff\xff\xff\x00", 4)); // the component state's length
    std::string listPastTheEnd = vstPreset;
    listPastTheEnd.replace(40, 8, std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8));
    std::string program = fxpBytes(kUniqueId, "p", own);
    std::string chunkPastTheEnd = program;
    // Offset 56 holds the program's big-endian chunk size (as the reader test's cases name it).
    // Its top byte set to 0x10 makes the size at least 0x10000000 bytes, far past the file's end.
    chunkPastTheEnd[56] = 0x10;
    // Only the first byte is 1 and the rest are zero, so this class differs from kClassId.
    uint8_t otherClass[16] = {1};
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.vstpreset", vstPreset.substr(0, vstPreset.size() - 1)},
        {"longer.vstpreset", longerText},
        {"list.vstpreset", listPastTheEnd},
        {"other.vstpreset", vstPresetBytes(otherClass, {}, own)},
        {"cut.fxp", program.substr(0, program.size() - 1)},
        {"chunk.fxp", chunkPastTheEnd},
        {"other.fxp", fxpBytes(kUniqueId + 1, "p", own)},
        {"empty.fxb", ""},
    };
    platform::testing_support::TempFolder folder;
    for (const auto& c : cases)
    {
        const std::string path = folder / c.name;
        ASSERT_TRUE(writePresetFileBytes(path, c.bytes));
        const PresetFileRead whole = readPresetFileState(path, owner());
        const PresetFileHead head = readPresetFileHead(path, owner());
        // Neither reader may take any of these, and the list must give the load's own reason.
        EXPECT_FALSE(whole.state) << c.name;
        EXPECT_FALSE(head.category) << c.name;
        EXPECT_EQ(head.refusal, whole.refusal) << c.name;
    }
}

} // namespace preset_file_head_test
