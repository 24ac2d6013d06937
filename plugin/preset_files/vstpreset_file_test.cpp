/*
 * Tests the VST3 preset writer and reader against the public layout: the byte positions of header,
 * chunks and list, the meta-information's attributes, reading text, category and class id back,
 * refusing each kind of damaged file, and a round trip through a real file.
 */
#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/vstpreset_file.h"
#include "vst/types.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

// This file's names stay its own when the tests are compiled together in one unit.
namespace vstpreset_file_test
{

using namespace preset_files;

namespace
{
// The id {01234567-89AB-CDEF-FEDC-BA9876543210} in the platform's memory order: the header spells it
// the same on every platform.
constexpr vst3::Uid kUid = vst3::makeUid(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
// Views the id's bytes as the 16-byte array the writer takes, through a reference rather than a
// copy.
const uint8_t (&kClassId)[16] = *reinterpret_cast<const uint8_t (*)[16]>(kUid.bytes);
const std::string kText =
    "<?xml version=\"1.0\" ?>\n<Preset name=\"A\">\n <Param id=\"1\" val=\"2\" />\n</Preset>\n";

// Counts the Attribute children of the MetaInfo root, to tell whether MusicalCategory was left
// out.
int attributeCount(const std::string& metaInfo)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(metaInfo.c_str()), tinyxml2::XML_SUCCESS);
    int count = 0;
    for (auto* a = document.FirstChildElement("MetaInfo")->FirstChildElement("Attribute"); a;
         a = a->NextSiblingElement("Attribute"))
    {
        ++count;
    }
    return count;
}
} // namespace

TEST(VstPresetFile, HeaderChunksAndListFollowThePublicLayout)
{
    const std::string bytes = vstPresetBytes(kClassId, {"Bass", "Plug", "Vendor", "Fx"}, kText);
    EXPECT_EQ(bytes.substr(0, 4), "VST3");
    EXPECT_EQ(readLittleEndian<int32_t>(bytes, 4), 1);
    EXPECT_EQ(bytes.substr(8, 32), "0123456789ABCDEFFEDCBA9876543210");
    const auto listAt = static_cast<std::size_t>(readLittleEndian<int64_t>(bytes, 40));
    // The list, with its eight bytes of header and two 20-byte entries, ends the file; asserting
    // this keeps the reads below inside the bytes.
    ASSERT_EQ(listAt + 8 + 2 * 20, bytes.size());
    EXPECT_EQ(bytes.substr(listAt, 4), "List");
    EXPECT_EQ(readLittleEndian<int32_t>(bytes, listAt + 4), 2);
    EXPECT_EQ(bytes.substr(listAt + 8, 4), "Comp");
    // Comp begins right after the 48-byte header and spans the 4-byte length plus the text.
    EXPECT_EQ(readLittleEndian<int64_t>(bytes, listAt + 12), 48);
    EXPECT_EQ(readLittleEndian<int64_t>(bytes, listAt + 20), static_cast<int64_t>(4 + kText.size()));
    EXPECT_EQ(readLittleEndian<int32_t>(bytes, 48), static_cast<int32_t>(kText.size()));
    EXPECT_EQ(bytes.substr(52, kText.size()), kText);
    EXPECT_EQ(bytes.substr(listAt + 28, 4), "Info");
    const auto infoAt = static_cast<std::size_t>(readLittleEndian<int64_t>(bytes, listAt + 32));
    const auto infoSize = static_cast<std::size_t>(readLittleEndian<int64_t>(bytes, listAt + 40));
    // Info ends exactly where the list begins.
    EXPECT_EQ(infoAt + infoSize, listAt);
    EXPECT_EQ(bytes.substr(infoAt, infoSize), vstPresetMetaInfoXml({"Bass", "Plug", "Vendor", "Fx"}));
}

TEST(VstPresetFile, MetaInformationNamesThePluginAndAnyCategory)
{
    const std::string meta = vstPresetMetaInfoXml({"Bass", "Plug", "Vendor", "Fx"});
    EXPECT_NE(meta.find("<?xml"), std::string::npos);
    EXPECT_NE(
        meta.find(R"(<Attribute id="MediaType" value="VstPreset" type="string" flags="writeProtected"/>)"),
        std::string::npos);
    EXPECT_NE(meta.find(R"(<Attribute id="PlugInName" value="Plug" type="string" flags="writeProtected"/>)"),
              std::string::npos);
    EXPECT_NE(meta.find(R"(<Attribute id="MusicalCategory" value="Bass" type="string" flags=""/>)"),
              std::string::npos);
    // Four write-protected attributes plus MusicalCategory; without a category the count drops to
    // four.
    EXPECT_EQ(attributeCount(meta), 5);
    // The class's own sub-categories: an effect is no instrument.
    EXPECT_NE(
        vstPresetMetaInfoXml({"", "Plug", "Vendor", "Fx"})
            .find(R"(<Attribute id="PlugInCategory" value="Fx" type="string" flags="writeProtected"/>)"),
        std::string::npos);
    EXPECT_EQ(attributeCount(vstPresetMetaInfoXml({"", "Plug", "Vendor", "Fx"})), 4);
}

TEST(VstPresetFile, ReadsTextAndCategoryBack)
{
    const auto contents = readVstPresetBytes(vstPresetBytes(kClassId, {"Bass", "P", "V", "Fx"}, kText));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text, kText);
    EXPECT_EQ(contents->category, "Bass");
    EXPECT_EQ(contents->classId, "0123456789ABCDEFFEDCBA9876543210");
    // A file written with no category reads back with an empty one.
    EXPECT_EQ(readVstPresetBytes(vstPresetBytes(kClassId, {"", "P", "V", "Fx"}, kText))->category, "");
}

TEST(VstPresetFile, DamagedFilesAreRefused)
{
    // A file without a category, which the reader accepts, is the base each damaged case starts
    // from.
    const std::string good = vstPresetBytes(kClassId, {"", "P", "V", "Fx"}, kText);
    const auto listAt = static_cast<std::size_t>(readLittleEndian<int64_t>(good, 40));
    // Copies the good bytes and overwrites the field at `at` with the little-endian bytes of
    // `value`, its width following its type, so each case damages one field.
    auto with = [&](std::size_t at, auto value)
    {
        std::string bytes = good;
        std::string field;
        appendLittleEndian(field, value);
        return bytes.replace(at, field.size(), field);
    };
    // The first entry's id sits at listAt + 8, its offset at listAt + 12 and its size at listAt +
    // 20. Cutting the last byte leaves (47 - 8) / 20 = 1 entry of room for a count of 2, and a
    // count of 3 exceeds the room for 2.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 48)},
        {"wrong magic", "VST2" + good.substr(4)},
        {"truncated list", good.substr(0, good.size() - 1)},
        {"list offset past the end", with(40, int64_t{1} << 40)},
        {"negative list offset", with(40, int64_t{-8})},
        {"entry count past the list", with(listAt + 4, int32_t{3})},
        {"huge entry count", with(listAt + 4, int32_t{0x7FFFFFFF})},
        {"chunk past the end", with(listAt + 20, int64_t{1} << 40)},
        {"chunk offset wraps", with(listAt + 12, int64_t{-1})},
        {"text length past the chunk", with(48, static_cast<int32_t>(kText.size() + 1))},
        {"negative text length", with(48, int32_t{-1})},
        {"no component state", with(listAt + 8, int32_t{0x706D6F43 ^ 0x20})},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(readVstPresetBytes(c.bytes)) << c.what;
    }
}

TEST(VstPresetFile, FileRoundTrip)
{
    platform::testing_support::TempFolder folder;
    ASSERT_TRUE(writeVstPreset(folder / "a.vstpreset", kClassId, {"Pads", "P", "V", "Fx"}, kText));
    const auto contents = readVstPreset(folder / "a.vstpreset");
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text, kText);
    EXPECT_EQ(contents->category, "Pads");
    // Reading a file that does not exist gives nothing.
    EXPECT_FALSE(readVstPreset(folder / "missing.vstpreset"));
}

} // namespace vstpreset_file_test
