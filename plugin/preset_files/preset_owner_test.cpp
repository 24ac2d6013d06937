/*
 * Checks the ownership rule three ways: program-file fxIDs against the owner's VST 2.4 unique id
 * and plug-in id, VST3 header class-id text against the processor's class id, and the plug-in id
 * that pluginIdOfPresetText reads from a preset text's root.
 */
#include "plugin/preset_files/preset_owner.h"

#include "plugin/preset_files/vstpreset_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

// This file's names stay its own when the tests are compiled together in one unit.
namespace preset_owner_test
{

using namespace preset_files;

namespace
{
constexpr std::array<uint8_t, 16> kClassId = {0x8F, 0xB4, 0xFD, 0x03, 0x15, 0x45, 0x7E, 0xBE,
                                              0x8C, 0x03, 0x1A, 0x81, 0x6C, 0x9B, 0x1D, 0xBA};

// Copies into a plain 16-byte array because vstPresetClassIdText takes one by reference, so each
// claim is spelled exactly as the writer puts it in a header.
std::string classIdText(std::array<uint8_t, 16> id)
{
    uint8_t bytes[16];
    std::copy(id.begin(), id.end(), bytes);
    return vstPresetClassIdText(bytes);
}
} // namespace

TEST(PresetOwner, ProgramFilesOfTheUniqueIdOrThePluginIdAreOwnAndOthersNot)
{
    const PresetOwnerIds owner{0x54735631, 0x6E0B5D35, kClassId};
    struct Case
    {
        int32_t fxId;
        bool own;
    };
    for (const Case c : {Case{0x54735631, true}, Case{0x6E0B5D35, true}, Case{0, false}, Case{77, false}})
    {
        EXPECT_EQ(isOwnPresetFile(owner, c.fxId), c.own) << c.fxId;
    }
    // With the plug-in id unknown, only the unique id is owned, so the value that was the plug-in
    // id above is now refused.
    const PresetOwnerIds idUnknown{0x54735631, std::nullopt, std::nullopt};
    EXPECT_TRUE(isOwnPresetFile(idUnknown, 0x54735631));
    EXPECT_FALSE(isOwnPresetFile(idUnknown, 0x6E0B5D35));
}

TEST(PresetOwner, Vst3PresetsOfTheProcessorClassAreOwnInEitherCase)
{
    const PresetOwnerIds owner{0x54735631, 0x6E0B5D35, kClassId};
    const std::string upper = classIdText(kClassId);
    std::string lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::array<uint8_t, 16> other = kClassId;
    // Flipping the lowest bit of the last byte changes one hex digit, which is enough to make the
    // claim another class's.
    other[15] ^= 1;
    struct Case
    {
        const char* what;
        std::string claim;
        bool own;
    };
    const Case cases[] = {
        {"the class id", upper, true},
        {"in lower case", lower, true},
        {"another class id", classIdText(other), false},
        {"an all-zero class id", classIdText({}), false},
        {"cut short", upper.substr(0, 31), false},
        {"nothing", "", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isOwnPresetFile(owner, std::string_view(c.claim)), c.own) << c.what;
    }
    // Without a processor class id, even the owner's own digits are refused.
    EXPECT_FALSE(isOwnPresetFile({0x54735631, std::nullopt, std::nullopt}, std::string_view(upper)))
        << "a reader that takes no VST3 presets";
}

TEST(PresetOwner, ThePluginIdOfAPresetTextIsItsRootsHexadecimalAttribute)
{
    struct Case
    {
        const char* text;
        std::optional<int32_t> id;
    };
    // Eight digits are read as an unsigned 32-bit value, so "ffffffff" comes back as -1. Nine
    // digits, a non-hex digit, an empty value or an unterminated start tag give nothing.
    const Case cases[] = {
        {"<?xml version=\"1.0\" ?><Preset pluginId=\"6e0b5d35\" name=\"a\"/>", 0x6E0B5D35},
        {"<Preset pluginId=\"ffffffff\"/>", -1},
        {"<Preset pluginId=\"00001234\"><Param id=\"1\" val=\"2\"/></Preset>", 0x1234},
        {"<Preset name=\"a\"/>", std::nullopt},
        {"<Preset pluginId=\"12x4\"/>", std::nullopt},
        {"<Preset pluginId=\"\"/>", std::nullopt},
        {"<Preset pluginId=\"100000000\"/>", std::nullopt},
        {"<Preset pluginId=\"1234\"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(pluginIdOfPresetText(c.text), c.id) << c.text;
    }
}

} // namespace preset_owner_test
