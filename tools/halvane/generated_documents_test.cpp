// The generator against the committed documents, and each document through the reader that the
// plug-in reads it with.

#include "tools/halvane/generated_documents.h"

#include "tools/halvane/documents.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/layout_document.h"

#include "engine/master/engine_driver.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"
#include "modules/registry/module_factory.h"
#include "modules/registry/module_info.h"
#include "plugin/controller/parameter_document.h"
#include "plugin/factory/factory_document.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace
{
using namespace halvane;

std::string committed(const std::string& name)
{
    std::ifstream file(std::string(TS_RESOURCES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> documents()
{
    std::map<std::string, std::string> byName;
    for (auto& [name, text] : generatedDocuments())
        byName[name] = text;
    return byName;
}

TEST(GeneratedDocuments, TheCommittedDocumentsAreWhatTheGeneratorWrites)
{
    const auto generated = documents();
    ASSERT_EQ(generated.size(), 5u);
    for (const auto& [name, text] : generated)
        EXPECT_TRUE(committed(name) == text)
            << name << " differs from the generator's: run ts_halvane_documents resources";
    EXPECT_EQ(generatedDocuments(), generatedDocuments()) << "the same bytes every time";
}

TEST(GeneratedDocuments, TheParameterDocumentReadsAsTheDesignedParameters)
{
    const ParameterDocument document = readParameterDocument(documents()["parameters.ts.xml"]);
    ASSERT_EQ(document.parameters.size(), static_cast<size_t>(kParameterCount) + 1);
    const Patch patch = buildHalvanePatch();
    for (size_t i = 0; i < static_cast<size_t>(kParameterCount); ++i)
    {
        const ParameterRecord& r = document.parameters[i];
        EXPECT_EQ(r.hostTag, static_cast<int32_t>(i));
        EXPECT_FALSE(r.isPrivate);
        EXPECT_EQ(r.handle, patch.parameters[i].handle);
        EXPECT_EQ(r.moduleHandle, patch.parameters[i].module);
        ASSERT_EQ(r.voiceValues.size(), 1u);
    }
    EXPECT_EQ(document.parameters[levelParameter(5)].name, u"Level 6");
    EXPECT_EQ(document.parameters[rateParameter(2)].name, u"LFO 3 Rate");
    EXPECT_EQ(document.parameters[depthParameter(7)].name, u"LFO 8 Depth");
    EXPECT_EQ(document.parameters[bankShapeParameter(3)].name, u"Bank 4 Shape");
    EXPECT_EQ(document.parameters[bankShapeParameter(3)].enumList,
              u"Linear,Soft,Deep,Gate,Steep,Bounce,Pulse,Custom");
    EXPECT_EQ(document.parameters[kInterpolationParameter].name, u"Shape Interpolation");

    // The text the shape editor draws: private, so no host sees it, on the "Text Entry" that feeds
    // the "Custom" curve, starting as that curve's text.
    const ParameterRecord& custom = document.parameters.back();
    EXPECT_EQ(custom.name, u"Custom Shape");
    EXPECT_EQ(custom.datatype, DT_TEXT);
    EXPECT_TRUE(custom.isPrivate);
    EXPECT_EQ(custom.hostTag, -1);
    const Module* entry = findModule(patch.top, custom.moduleHandle);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type, "Text Entry");
    ASSERT_EQ(custom.voiceValues.size(), 1u);
    const std::u16string shape = decodeUtf8(kCurves[kCustomCurve].shape);
    EXPECT_EQ(custom.voiceValues[0].size(), shape.size() * sizeof(char16_t));
    EXPECT_EQ(std::memcmp(custom.voiceValues[0].data(), shape.data(), custom.voiceValues[0].size()), 0);
}

// The module database of the generator, as the registry's resource.
std::optional<std::string_view> generatedDatabase(std::string_view name)
{
    static const std::string text = databaseDocument();
    if (name != "database.ts.xml")
        return std::nullopt;
    return std::string_view(text);
}

TEST(GeneratedDocuments, TheModuleDatabaseDescribesTheShaperPacksTwoTypes)
{
    ModuleFactory registry(&generatedDatabase);
    registry.LoadModuleDatabase();
    const Module_Info* shaper = registry.FindModuleInfo(u"KV_Waveshaper");
    const Module_Info* editor = registry.FindModuleInfo(u"KV_ShapeEditor4");
    ASSERT_NE(shaper, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(shaper->FileName(), u"KV_DideduvIdozuvi_x64.tsm");
    EXPECT_EQ(editor->FileName(), u"KV_DideduvIdozuvi_x64.tsm");
    EXPECT_EQ(shaper->DspPins().size(), 6u);
    EXPECT_EQ(editor->GuiPins().size(), 37u);
}

TEST(GeneratedDocuments, TheFactoryDocumentNamesTheEffectAndItsSixtyFourOutputs)
{
    const FactorySettings settings = readFactoryDocument(documents()["factory.ts.xml"]);
    EXPECT_EQ(settings.vendorName, "Brindlewood");
    EXPECT_EQ(settings.pluginName, "Halvane 64X");
    EXPECT_EQ(settings.subCategories, "Fx");
    EXPECT_EQ(settings.pluginId, 1846203957);
    EXPECT_EQ(settings.outputNames.substr(0, 6), "1,2,3,");
    EXPECT_EQ(settings.outputNames.substr(settings.outputNames.size() - 6), ",63,64");
}

TEST(GeneratedDocuments, ThePatchBuildsWithSixtyFourChannelsEachWay)
{
    // The shaper pack is not loaded here: its modules and their lines are left out, the rest builds.
    EngineDriver driver(documents()["dsp.ts.xml"], {.sampleRate = 48000.0f, .maxBlockSize = 512});
    EXPECT_EQ(driver.InputCount(), kChannels);
    EXPECT_EQ(driver.OutputCount(), kChannels);
    EXPECT_FALSE(driver.WantsMidiInput());
}

TEST(GeneratedDocuments, ThePatchUsesTheModulesOfTheDesign)
{
    const Patch patch = buildHalvanePatch();
    EXPECT_EQ(countModules(patch.top, "KV_Waveshaper"), 64);
    EXPECT_EQ(countModules(patch.top, "Clipper"), 64); // one in front of each waveshaper
    EXPECT_EQ(countModules(patch.top, "Level Adj"), 2 * kChannels);
    EXPECT_EQ(countModules(patch.top, "Switch (Many->1)"), kChannels);
    EXPECT_EQ(countModules(patch.top, "1 Pole LP"), kChannels);
    EXPECT_EQ(countModules(patch.top, "Oscillator"), kLfos);
    EXPECT_EQ(countModules(patch.top, "Slider"), kParameterCount - kBanks);
    EXPECT_EQ(countModules(patch.top, "List Entry"), kBanks);
    EXPECT_EQ(countModules(patch.top, "Text Entry"), 1);
}

TEST(GeneratedDocuments, TheLayoutDocumentReadsAsAPanelWithEveryControl)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::istringstream text(documents()["gui.ts.json"]);
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, text, &root, &errors)) << errors;
    const Json::Value& gui = root["gui"];
    EXPECT_EQ(gui["width"].asInt(), kPanelWidth);
    EXPECT_EQ(gui["height"].asInt(), kPanelHeight);
    EXPECT_EQ(gui["skin"].asString(), "Halvane 64X");
    ASSERT_EQ(gui["modules"].size(), 2u);
    const Json::Value& channels = gui["modules"][0];
    EXPECT_EQ(channels["type"].asString(), "Container");
    // Every parameter's control; the text's "Text Entry" last, without a rectangle (it draws nothing).
    ASSERT_EQ(channels["modules"].size(), static_cast<Json::ArrayIndex>(kParameterCount) + 1);
    const Json::Value& textEntry = channels["modules"][kParameterCount];
    EXPECT_EQ(textEntry["type"].asString(), "Text Entry");
    EXPECT_EQ(textEntry["pr"].asFloat(), 0.0f);
    for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(kParameterCount); ++i)
    {
        const Json::Value& entry = channels["modules"][i];
        EXPECT_GT(entry["pr"].asFloat(), entry["pl"].asFloat());
        EXPECT_LE(entry["pr"].asFloat(), static_cast<float>(kPanelWidth));
        EXPECT_LE(entry["pb"].asFloat(), static_cast<float>(kPanelHeight));
    }

    // The shape editor: 92 x 78 units inside the panel, below every control, its plot nearly filling
    // it, under a handle no patch module has.
    const Json::Value& editor = gui["modules"][1];
    EXPECT_EQ(editor["type"].asString(), "KV_ShapeEditor4");
    EXPECT_FLOAT_EQ(editor["pr"].asFloat() - editor["pl"].asFloat(), 92.0f);
    EXPECT_FLOAT_EQ(editor["pb"].asFloat() - editor["pt"].asFloat(), 78.0f);
    EXPECT_LE(editor["pb"].asFloat(), static_cast<float>(kPanelHeight));
    for (const Json::Value& entry : channels["modules"])
        EXPECT_LE(entry["pb"].asFloat(), editor["pt"].asFloat());
    EXPECT_EQ(findModule(buildHalvanePatch().top, editor["handle"].asInt()), nullptr);
    ASSERT_EQ(editor["Pins"].size(), 1u);
    EXPECT_EQ(editor["Pins"][0]["Id"].asInt(), 35); // "Border %"
    EXPECT_EQ(editor["Pins"][0]["default"].asString(), "0.5");

    // Its "Shape" pin is linked to the "Text Entry"'s parameter pin ("patchValue" out).
    ASSERT_EQ(gui["connections"].size(), 1u);
    const Json::Value& link = gui["connections"][0];
    EXPECT_EQ(link["fMod"].asInt(), textEntry["handle"].asInt());
    EXPECT_EQ(link["fPin"].asInt(), 9);
    EXPECT_EQ(link["tMod"].asInt(), editor["handle"].asInt());
    EXPECT_EQ(link["tPin"].asInt(), 0);
    const Module_Info* textEntryType = moduleFactory().FindModuleInfo(u"Text Entry");
    ASSERT_NE(textEntryType, nullptr);
    const InterfaceObject* pin = textEntryType->DspPinDescriptionById(9);
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->IsGuiPin() && pin->IsParameterPin() && pin->Datatype() == DT_TEXT);
}
} // namespace
