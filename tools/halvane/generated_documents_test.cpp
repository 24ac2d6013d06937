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
#include "plugin/controller/parameter_document.h"
#include "plugin/factory/factory_document.h"
#include "registry/module_factory.h"
#include "registry/module_info.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// A parameter record by its host tag or its name, as hosts and texts find it (a record's place in
// the document follows the order parameters were added in, which a new one changes).
const ParameterRecord& recordWhere(const ParameterDocument& document,
                                   const std::function<bool(const ParameterRecord&)>& chosen)
{
    const auto found = std::find_if(document.parameters.begin(), document.parameters.end(), chosen);
    if (found == document.parameters.end())
        throw std::out_of_range("no such parameter record");
    return *found;
}
const ParameterRecord& recordOfTag(const ParameterDocument& document, int tag)
{
    return recordWhere(document, [tag](const ParameterRecord& r) { return r.hostTag == tag; });
}
const ParameterRecord& recordNamed(const ParameterDocument& document, const std::u16string& name)
{
    return recordWhere(document, [&name](const ParameterRecord& r) { return r.name == name; });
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
    std::vector<int> handles;
    for (int tag = 0; tag < kParameterCount; ++tag)
    {
        const ParameterRecord& r = recordOfTag(document, tag);
        const Parameter& designed = parameterOfTag(patch, tag);
        EXPECT_FALSE(r.isPrivate);
        EXPECT_EQ(r.name, decodeUtf8(designed.name));
        EXPECT_EQ(r.handle, designed.handle);
        EXPECT_EQ(r.moduleHandle, designed.module);
        ASSERT_EQ(r.voiceValues.size(), 1u);
    }
    for (const ParameterRecord& r : document.parameters)
        handles.push_back(r.handle);
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end())
        << "two parameters, one handle";
    // Saved projects keep values under these handles: a new parameter moves none of them.
    const struct
    {
        int tag;
        const char16_t* name;
        int handle;
    } kept[] = {{levelParameter(0), u"Level 1", 100},
                {levelParameter(5), u"Level 6", 105},
                {rateParameter(2), u"LFO 3 Rate", 166},
                {depthParameter(7), u"LFO 8 Depth", 179},
                {bankShapeParameter(3), u"Bank 4 Shape", 183},
                {curveAmountParameter(1), u"Bank 2 Curve Amount", 186},
                {curveAmountParameter(3), u"Bank 4 Curve Amount", 188}};
    for (const auto& k : kept)
    {
        EXPECT_EQ(recordOfTag(document, k.tag).name, k.name);
        EXPECT_EQ(recordOfTag(document, k.tag).handle, k.handle) << encodeUtf8(k.name);
    }
    EXPECT_EQ(recordOfTag(document, bankShapeParameter(3)).enumList,
              u"Linear,Soft,Deep,Gate,Steep,Bounce,Pulse,Custom");
    // The two choices are lists, as the bank shapes are, that took the places of sliders: each
    // under a handle of its own, which no slider had, reading values saved under the slider's
    // handle (which saved projects hold) as the slider's volts.
    const struct
    {
        int tag;
        const char16_t* name;
        const char16_t* entries;
        int sliderHandle;
        int handle;
    } lists[] = {{kInterpolationParameter, u"Shape Interpolation", u"Linear,Spline,Lagrange", 184, 191},
                 {kCurveAmountSyncParameter, u"Curve Amount Sync", u"Free,LFO 1 Cycle", 189, 192}};
    for (const auto& list : lists)
    {
        const ParameterRecord& r = recordOfTag(document, list.tag);
        EXPECT_EQ(r.name, list.name);
        EXPECT_EQ(r.datatype, DT_INT);
        EXPECT_EQ(r.enumList, list.entries);
        EXPECT_EQ(r.formerSliderHandle, list.sliderHandle);
        EXPECT_EQ(r.handle, list.handle);
        const Module* entry = findModule(patch.top, r.moduleHandle);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type, "List Entry");
    }

    // The text the shape editor draws: private, so no host sees it, on the "Text Entry" that feeds
    // the "Custom" curve, starting as that curve's text, under the handle it has always had.
    const ParameterRecord& custom = recordNamed(document, u"Custom Shape");
    EXPECT_EQ(custom.handle, 190);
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
    constexpr int kCurveCount = static_cast<int>(kCurves.size());
    constexpr int kPairs = kChannels / 2; // channels c and c + 8 of a bank share their modulation
    const std::vector<std::pair<std::string, int>> roles = {
        // Every curve for every two LFOs, shared by the banks; "Linear" is the plain modulation too.
        {"KV_Waveshaper", kCurveCount * kLfos / 2},
        // Per curve, whether some bank uses it; per LFO three on its depth, which choose how its
        // amount is worked out.
        {"Comparator", kCurveCount + 3 * kLfos},
        {"Clipper", 0}, // the shapers hold their curves' ends beyond +-5 V
        // Per channel two, the curves' gates, and per LFO four for its amount.
        {"Level Adj", 2 * kChannels + kCurveCount * kLfos + 4 * kLfos},
        {"Switch (Many->1)", kBanks * kLfos + kBanks}, // the banks' curve selectors, the free or held shares
        {"Switch (1->Many)", kBanks + 1},              // the banks' curves in use, the sync clock
        // Per pair, the de-click of the modulation blended and raised; per channel, the level's.
        {"1 Pole LP", kPairs + kChannels},
        {"Oscillator", kLfos},
        {"Slider", kParameterCount - kBanks - 2},
        {"List Entry", kBanks + 2}, // the bank shapes, the interpolation and the sync
        // The banks' shares of plain modulation, each pair's blend, and two per LFO for its amount.
        {"X-Mix", kBanks + kPairs + 2 * kLfos},
        {"Sample and Hold", kBanks},
        {"VoltsToFloat2", 0}, // parameters reach the audio as signals, not as values
        {"FloatToVolts", 0},
        {"Fixed Values", kLfos + 2 + kPairs},
        {"Voltage To List", kLfos}, // the LFOs' waveform
        {"Text Entry", 1},          // the drawn shape
        {"Container", 1 + kPairs},  // the channels, a container per pair
    };
    for (const auto& [type, count] : roles)
        EXPECT_EQ(countModules(patch.top, type), count) << type;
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
    const std::vector<PanelGroup> groups = panelGroups();
    ASSERT_EQ(gui["modules"].size(), 2u + groups.size());
    const Json::Value& channels = gui["modules"][0];
    EXPECT_EQ(channels["type"].asString(), "Container");
    // Every parameter's control, and the text's "Text Entry" without a rectangle (it draws nothing).
    ASSERT_EQ(channels["modules"].size(), static_cast<Json::ArrayIndex>(kParameterCount) + 1);
    std::vector<Json::ArrayIndex> controls;
    Json::Value textEntry;
    int textEntries = 0;
    for (Json::ArrayIndex i = 0; i < channels["modules"].size(); ++i)
    {
        const Json::Value& entry = channels["modules"][i];
        if (entry["type"].asString() == "Text Entry")
        {
            ++textEntries;
            textEntry = entry;
            EXPECT_EQ(entry["pr"].asFloat(), 0.0f);
            continue;
        }
        controls.push_back(i);
        EXPECT_GT(entry["pr"].asFloat(), entry["pl"].asFloat());
        EXPECT_LE(entry["pr"].asFloat(), static_cast<float>(kPanelWidth));
        EXPECT_LE(entry["pb"].asFloat(), static_cast<float>(kPanelHeight));
    }
    EXPECT_EQ(textEntries, 1);

    // Every control and the shape editor lie inside one of the frames, and none covers another.
    const auto rectOf = [](const Json::Value& entry)
    {
        return PanelRect{entry["pl"].asFloat(), entry["pt"].asFloat(), entry["pr"].asFloat(),
                         entry["pb"].asFloat()};
    };
    const auto inside = [](const PanelRect& inner, const PanelRect& outer)
    {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    };
    const auto overlap = [](const PanelRect& a, const PanelRect& b)
    { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; };
    std::vector<PanelRect> placed;
    for (const Json::ArrayIndex i : controls)
        placed.push_back(rectOf(channels["modules"][i]));
    placed.push_back(rectOf(gui["modules"][1]));
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_GT(placed[i].right, placed[i].left);
        EXPECT_TRUE(std::any_of(groups.begin(), groups.end(),
                                [&](const PanelGroup& g) { return inside(placed[i], g.rect); }))
            << "entry " << i << " lies in no frame";
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(overlap(placed[i], placed[j])) << "entries " << j << " and " << i;
    }
    for (const PanelGroup& group : groups)
    {
        EXPECT_TRUE(inside(group.rect,
                           {0.0f, 0.0f, static_cast<float>(kPanelWidth), static_cast<float>(kPanelHeight)}));
        for (const PanelGroup& other : groups)
            EXPECT_TRUE(&group == &other || !overlap(group.rect, other.rect))
                << group.title << ", " << other.title;
    }
    // The frames come last, behind everything, with their titles; the container shows its controls.
    for (size_t i = 0; i < groups.size(); ++i)
    {
        const Json::Value& frame = gui["modules"][static_cast<Json::ArrayIndex>(2 + i)];
        EXPECT_EQ(frame["type"].asString(), "TS Panel Group");
        EXPECT_EQ(frame["Pins"][0]["default"].asString(), groups[i].title);
    }
    EXPECT_EQ(channels["Pins"][0]["Id"].asInt(), 2);
    EXPECT_EQ(channels["Pins"][0]["default"].asString(), "1");

    // The shape editor: 92 x 78 units, its plot nearly filling it, under a handle no patch module has.
    const Json::Value& editor = gui["modules"][1];
    EXPECT_EQ(editor["type"].asString(), "KV_ShapeEditor4");
    EXPECT_FLOAT_EQ(editor["pr"].asFloat() - editor["pl"].asFloat(), 92.0f);
    EXPECT_FLOAT_EQ(editor["pb"].asFloat() - editor["pt"].asFloat(), 78.0f);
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
