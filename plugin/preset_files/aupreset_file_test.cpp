/*
 * Checks how the property-list reader picks the preset string out of varied documents. Also checks
 * that escaped markup and an "&" in the program name survive a write and a read through a file.
 */
#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/aupreset_file.h"

#include <gtest/gtest.h>

using namespace preset_files;

TEST(AuPresetFile, TheStringAfterTheKeyIsThePreset)
{
    // Each case pairs a document with the text it should yield, which is empty where nothing
    // should be found; "what" names the case when it fails.
    const struct
    {
        const char* what;
        std::string xml;
        std::string text;
    } cases[] = {
        {"plain pair", "<plist><dict><key>TSPRESET</key><string>&lt;Preset/&gt;</string></dict></plist>",
         "<Preset/>"},
        {"another element between",
         "<plist><dict><key>TSPRESET</key><data>AAAA</data><string>x</string></dict></plist>", "x"},
        {"another key between",
         "<plist><dict><key>TSPRESET</key><key>name</key><string>x</string></dict></plist>", ""},
        {"no such key", "<plist><dict><key>name</key><string>x</string></dict></plist>", ""},
        {"no dict", "<plist><array/></plist>", ""},
        {"other root", "<dict><key>TSPRESET</key><string>x</string></dict>", ""},
        {"not XML", "<plist><dict>", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(presetTextFromAuPreset(c.xml), c.text) << c.what;
    }
}

TEST(AuPresetFile, FileRoundTrip)
{
    platform::testing_support::TempFolder folder;
    // The text has its own declaration and an escaped ampersand, and it must come back byte for
    // byte after being escaped again inside the plist.
    const std::string text =
        "<?xml version=\"1.0\" ?>\n<Preset name=\"A &amp; B\">\n <Param id=\"1\" val=\"2\" />\n</Preset>\n";
    ASSERT_TRUE(writeAuPreset(folder / "a.aupreset", "A & B", text));
    EXPECT_EQ(readAuPreset(folder / "a.aupreset"), text);
    // A missing file reads as empty text.
    EXPECT_EQ(readAuPreset(folder / "missing.aupreset"), "");
}
