/*
 * Tests the factory document readers: which spellings and ranges the option readers accept, which
 * elements of a document count, how a parse failure differs from a document that parses, and what
 * identity the shipped document carries.
 */
#include "plugin/factory/factory_document.h"

#include "vst/uid_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

TEST(FactoryDocument, BoolSettingsAcceptThreeSpellingsEachInAnyCase)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // " true" shows that nothing is trimmed; "2" and "on" show that only the six listed spellings
    // count, everything else taking the fallback.
    const Case cases[] = {
        {"true", true}, {"TRUE", true}, {"yes", true}, {"Yes", true}, {"1", true}, {"false", false},
        {"No", false},  {"0", false},   {"2", false},  {"on", false}, {"", false}, {" true", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(readBoolSetting(c.text, false), c.expected) << c.text;
    }
    EXPECT_TRUE(readBoolSetting("2", true)) << "an unknown text keeps the default";
    EXPECT_TRUE(readBoolSetting(nullptr, true));
}

TEST(FactoryDocument, IntSettingsReadLeadingDecimalsWithoutTheLocale)
{
    EXPECT_EQ(readIntSetting("1846203957", 0), 1846203957);
    EXPECT_EQ(readIntSetting("  -12abc", 0), -12);
    EXPECT_EQ(readIntSetting("+7", 0), 7);
    EXPECT_EQ(readIntSetting("abc", 5), 5);
    // 2147483648 is one past the int32 maximum, so from_chars reports it out of range.
    EXPECT_EQ(readIntSetting("2147483648", 5), 5) << "does not fit in int32";
    EXPECT_EQ(readIntSetting(nullptr, 5), 5);
}

TEST(FactoryDocument, OnlyTheFirstVendorAndFirstPluginCount)
{
    // The second Vendor, second Plugin and second Plugins elements are there only to prove they
    // are ignored; the ControllerId has one hex digit too few.
    const auto s = readFactoryDocument(R"(<Any>
        <Vendor Name="First" Email="a@b.example"/><Vendor Name="Second"/>
        <Plugins><Plugin Name="P1" PluginID="12" latencyCompensation="2" outputsAsStereoPairs="yes"
                         emulateIgnorePC="TRUE" ProcessorId="{00000000-0000-0000-0000-000000000001}"
                         ControllerId="{00000000-0000-0000-0000-00000000002}"/>
                 <Plugin Name="P2"/></Plugins>
        <Plugins><Plugin Name="P3"/></Plugins></Any>)");
    EXPECT_EQ(s.vendorName, "First");
    EXPECT_EQ(s.vendorEmail, "mailto:a@b.example");
    EXPECT_EQ(s.vendorUrl, "");
    EXPECT_EQ(s.pluginName, "P1");
    EXPECT_EQ(s.pluginId, 12);
    EXPECT_EQ(s.latencyMode, 2);
    EXPECT_TRUE(s.outputsAsStereoPairs);
    EXPECT_TRUE(s.emulateIgnorePC);
    EXPECT_EQ(vst3::uidToRegistryString(s.processorId), "{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(vst3::uidToRegistryString(s.controllerId), "{00000000-0000-0000-0000-000000000000}")
        << "a class id of 37 characters stays all zero";
}

TEST(FactoryDocument, ADocumentThatDoesNotParseKeepsEveryDefault)
{
    // None of these three texts parses, so every field must keep its struct default, the email
    // included without its prefix.
    for (const char* text : {"", "<Factory><Vendor Name=\"x\"></Factory>", "not xml"})
    {
        const auto s = readFactoryDocument(text);
        EXPECT_EQ(s.pluginId, -1) << text;
        EXPECT_EQ(s.vendorName, "");
        EXPECT_EQ(s.vendorEmail, "");
        EXPECT_FALSE(s.outputsAsStereoPairs);
    }
    const auto noPlugin = readFactoryDocument("<Factory/>");
    EXPECT_EQ(noPlugin.pluginId, 0) << "a document that parses sets the plug-in id to 0";
}

TEST(FactoryDocument, TheShippedDocumentHoldsThePluginsIdentity)
{
    // Read in binary mode so the UTF-8 bytes reach the parser unchanged.
    std::ifstream file(TS_SHIPPED_FACTORY_DOCUMENT, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const auto s = readFactoryDocument(text.str());
    EXPECT_EQ(s.vendorName, "Brindlewood");
    EXPECT_EQ(s.pluginName, "Halvane 64X");
    EXPECT_EQ(s.version, "1.0.0.0");
    EXPECT_EQ(s.subCategories, "Fx");
    EXPECT_GE(s.pluginId, 1000000000) << "ten digits";
    // Both class ids must have parsed to non-zero values and differ, since createInstance tells
    // the processor from the controller by its class id.
    EXPECT_FALSE(vst3::uidEqual(s.processorId, vst3::Uid{}));
    EXPECT_FALSE(vst3::uidEqual(s.controllerId, vst3::Uid{}));
    EXPECT_FALSE(vst3::uidEqual(s.processorId, s.controllerId));
    EXPECT_FALSE(s.outputsAsStereoPairs);
    // The expected list is "1,2,...,64", one name per output bus.
    std::string expectedNames = "1";
    for (int i = 2; i <= 64; ++i)
        expectedNames.append(",").append(std::to_string(i));
    EXPECT_EQ(s.outputNames, expectedNames);
}

} // namespace
