/*
 * Tests the controller's preset handling on real files in a temporary folder. They cover listing
 * and sorting user and factory presets, the two menus, Program selection, each file form through
 * the Load, Save, Import and Export commands, refusals with their reasons, and the overwrite
 * questions of a bank import. PresetListTest builds a FakeController from a small parameter
 * document, with plug-in, user and documents folders under `root`. Its helpers write files, set
 * parameter values and send commands by writing parameters the controller watches. Once
 * SetPresetDialogs is called, FakeDialogs answers each file choice at once with `chosen` and
 * records requests, questions and failures. Each command is followed by command(0), a value the
 * controller ignores.
 */
#include "plugin/controller/controller_core.h"

#include "engine/util/utf8.h"
#include "platform/testing/temp_folder.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/bank_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace controller_core_presets_test
{

namespace
{
using namespace controller_testing;
namespace fs = std::filesystem;

// Level and Gain are saved in presets; ProgramName and Category are the program's name and category.
const std::string kParameters =
    "<Parameter Handle='1' Module='10' Name='Level' Private='1'><patch-list>0.5</patch-list></Parameter>"
    "<Parameter Handle='2' Module='10' ModuleParamId='1' Name='Gain' Index='0' MIDI='7'>"
    "<patch-list>1</patch-list></Parameter>"
    "<Parameter Handle='5' Module='13' Name='ProgramName' ValueType='1' HostControl='4'/>"
    "<Parameter Handle='6' Module='13' Name='Category' ValueType='1' HostControl='51'/>";
// These are the Handle attributes of the parameter document above.
constexpr int32_t kLevel = 1, kGain = 2, kProgramName = 5, kCategory = 6;

// Builds the smallest preset text: the given attributes on <Preset> and one Param for handle 1
// (Level). std::to_string writes the float with six decimals, so 0.1f becomes "0.100000".
std::string preset(const std::string& attributes, float level)
{
    return "<?xml version=\"1.0\" ?>\n<Preset " + attributes + ">\n <Param id=\"1\" val=\"" +
           std::to_string(level) + "\" />\n</Preset>\n";
}

// The editor's dialogs: answers set by the test, requests recorded. Questions are answered at once,
// or kept for the test to answer later when `deferQuestions` is set.
class FakeDialogs final : public IPresetDialogs
{
public:
    void ChooseFile(bool save, const std::vector<FileType>& types, const std::string& startFolder,
                    const std::string& startFileName, FileChosen done) override
    {
        // Only the first file type is recorded, since the tests check which type the dialog offers
        // first. `done` runs before ChooseFile returns, so a command finishes within command().
        requests.push_back({save, types.front().extension, startFolder, startFileName});
        done(chosen);
    }
    void AskOkCancel(const std::string& message, Answered done) override
    {
        questions.push_back(message);
        if (deferQuestions)
        {
            pending.push_back(std::move(done));
            return;
        }
        done(answer);
    }
    void ReportFailure(const std::string& message) override { failures.push_back(message); }
    // Answers the oldest kept question.
    void answerLater(Answer later)
    {
        ASSERT_FALSE(pending.empty());
        Answered done = std::move(pending.front());
        pending.erase(pending.begin());
        done(later);
    }

    struct Request
    {
        bool save;
        std::string firstType, startFolder, startFileName;
    };
    // An unset value stands for a cancelled dialog, and the controller's callback then does
    // nothing.
    std::optional<std::string> chosen;
    Answer answer = Answer::kOk;
    bool deferQuestions = false;
    std::vector<Request> requests;
    std::vector<std::string> questions;
    std::vector<Answered> pending;
    std::vector<std::string> failures;
};

class PresetListTest : public ::testing::Test
{
protected:
    // Only the factory folder is made here. The user folder appears only when write, writeUser or
    // a command creates it, which CommandsNeedAnOpenEditorAndAChosenFile relies on.
    PresetListTest()
    {
        fs::create_directories(factoryFolder());
        controller = std::make_unique<FakeController>(environment());
        controller->InitializeFromResource();
    }
    ControllerEnvironment environment()
    {
        // pluginId appears in saved XML as eight hex digits, "00001234". vst2UniqueId is the id
        // the fxp files below carry.
        ControllerEnvironment e = documentEnvironment(parameterDocument(kParameters));
        // The trailing slash matters: FactoryPresetFolder appends "vst2FactoryPresets/" directly.
        e.pluginFolder = decodeUtf8(root.path() + "/plugin/");
        e.userPresetFolder = userFolder();
        e.documentsFolder = root.path() + "/";
        e.pluginId = 0x1234;
        e.vst2UniqueId = 0x54735631;
        e.pluginName = "Plug";
        e.vendorName = "Vendor";
        return e;
    }
    std::string userFolder() const { return root.path() + "/user/"; }
    std::string factoryFolder() const { return root.path() + "/plugin/vst2FactoryPresets/"; }
    void write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(preset_files::writePresetFileBytes(path, text));
    }
    void writeUser(const std::string& name, const std::string& text)
    {
        // The empty write creates the user folder; SaveNativePreset then writes the native form
        // over that file.
        write(userFolder() + name + ".vstpreset", "");
        ASSERT_TRUE(controller->SaveNativePreset(userFolder() + name + ".vstpreset", name, text));
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const PresetInfo& p : controller->Presets())
        {
            // Each entry reads "name/category", or just the name when there is no category.
            list.push_back(p.name + (p.category.empty() ? "" : "/" + p.category));
        }
        return list;
    }
    float floatOf(int32_t handle) { return valueOf<float>(controller->GetParameterValue(handle)); }
    void setFloat(int32_t handle, float value)
    {
        controller->SetParameterField({&value, sizeof value}, handle, FT_VALUE, 0);
    }
    std::u16string textOfHandle(int32_t handle) { return textOf(controller->GetParameterValue(handle)); }
    // The handle FindParameterHandle gives for (-1, -4). program() and selectProgram() read and
    // write it as an int32 index, with -1 meaning none.
    int32_t programHandle() { return controller->FindParameterHandle(-1, -4); }
    int32_t program() { return valueOf<int32_t>(controller->GetParameterValue(programHandle())); }
    void selectProgram(int32_t index)
    {
        controller->SetParameterField({&index, sizeof index}, programHandle(), FT_VALUE, 0);
    }
    void command(int32_t value)
    {
        // Values 2 to 5 are the controller's kLoadPreset to kExportBank; 0 is ignored there.
        controller->SetParameterField({&value, sizeof value}, controller->FindParameterHandle(-1, -1),
                                      FT_VALUE, 0);
    }

    // root is declared before controller, so the folder outlives it.
    platform::testing_support::TempFolder root;
    ManualTimers timers;
    std::unique_ptr<FakeController> controller;
    FakeDialogs dialogs;
};
} // namespace

TEST_F(PresetListTest, ScanListsUserPresetsBeforeFactoryOnesOfTheSameNameAndSorts)
{
    writeUser("Bass", preset("category=\"Bass\"", 0.1f));
    writeUser("Zed", preset("", 0.2f));
    // The head is refused, so this file is left out of the list.
    write(userFolder() + "Broken.vstpreset", "VST3 but nothing more");
    write(factoryFolder() + "Bass.xmlpreset", preset("category=\"Bass\"", 0.3f));
    write(factoryFolder() + "0003_Lead.xmlpreset", preset("", 0.4f));
    write(factoryFolder() + "Pad.xmlpreset", preset("category=\"Pads\"", 0.5f));
    write(factoryFolder() + "Another.xmlpreset", preset("category=\"Bass\"", 0.6f));
    // Does not parse as a preset, so it is not listed; the folder below is skipped by
    // ScanPresetFolder.
    write(factoryFolder() + "Unreadable.xmlpreset", "<Preset>");
    fs::create_directories(factoryFolder() + "Folder.xmlpreset");
    controller->ScanPresets();
    // The user Bass hides the factory one. Another sorts before Bass within Bass, Pads follows
    // Bass, and Lead and Zed have no category, so they come last.
    EXPECT_EQ(names(), (std::vector<std::string>{"Another/Bass", "Bass/Bass", "Pad/Pads", "Lead", "Zed"}));
    EXPECT_EQ(controller->Presets()[1].fileName, "Bass.vstpreset"); // the user's
}

TEST_F(PresetListTest, MenusJoinNamesAndCategories)
{
    write(factoryFolder() + "A.xmlpreset", preset("category=\"X\"", 0.1f));
    write(factoryFolder() + "B.xmlpreset", preset("category=\"X\"", 0.2f));
    write(factoryFolder() + "C.xmlpreset", preset("", 0.3f));
    // Handles of the two menu parameters, each looked up by its own host-control number.
    const int32_t namesList = controller->FindParameterHandle(-1, -3);
    const int32_t categoriesList = controller->FindParameterHandle(-1, -53);
    controller->ScanPresets();
    RecordingObserver observer;
    controller->RegisterParameterObserver(&observer);
    // Only changes made after this point, by RefreshPresetMenus, are checked.
    const std::size_t before = observer.changes.size();
    controller->RefreshPresetMenus();
    EXPECT_EQ(textOfHandle(namesList), u"A,B,C");
    // C has no category, which leaves an empty last entry.
    EXPECT_EQ(textOfHandle(categoriesList), u"X,X,");
    for (const int32_t handle : {namesList, categoriesList})
    {
        EXPECT_TRUE(std::any_of(
            observer.changes.begin() + static_cast<std::ptrdiff_t>(before), observer.changes.end(),
            [&](const RecordingObserver::Change& c) { return c.handle == handle && c.field == FT_VALUE; }))
            << handle;
    }
    controller->UnregisterParameterObserver(&observer);
}

TEST_F(PresetListTest, ProgramLoadsFactoryAndUserPresets)
{
    write(factoryFolder() + "Factory.xmlpreset", preset("name=\"Factory\"", 0.25f));
    // writeUser appends ".vstpreset", so the extension that decides the form is vstpreset and the
    // listed name is "Mine.xmlpreset".
    writeUser("Mine.xmlpreset", preset("name=\"Mine\"", 0.75f)); // a user preset all the same
    controller->ScanPresets();
    ASSERT_EQ(names(), (std::vector<std::string>{"Factory", "Mine.xmlpreset"}));
    selectProgram(0);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.25f);
    EXPECT_EQ(textOfHandle(kProgramName), u"Factory");
    selectProgram(1);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.75f);
    EXPECT_EQ(textOfHandle(kProgramName), u"Mine.xmlpreset") << "the list's name, not the text's";
    // LoadProgram rejects both indexes, so the Level set just before survives.
    for (const int32_t outside : {2, -1})
    {
        setFloat(kLevel, 0.5f);
        selectProgram(outside);
        EXPECT_FLOAT_EQ(floatOf(kLevel), 0.5f) << outside;
    }
}

TEST_F(PresetListTest, RestoredStateSelectsThePresetWhoseValuesItHolds)
{
    const std::string text = preset("name=\"Mine\"", 0.75f);
    writeUser("Mine", text);
    controller->ScanPresets();
    // The state's values match the listed preset, so it is selected without being chosen.
    controller->LoadPresetState(text, false);
    EXPECT_EQ(program(), 0);
    // A trailing space makes a different text but leaves the same values.
    controller->LoadPresetState(text + " ", false);
    EXPECT_EQ(program(), 0) << "the same values in another text";
    controller->LoadPresetState(preset("name=\"Mine\"", 0.5f), false);
    EXPECT_EQ(program(), -1) << "an edit";
}

TEST_F(PresetListTest, PresetXmlHoldsTheSavedValuesInTagOrder)
{
    setFloat(kLevel, 0.25f);
    // 8 bytes are the four UTF-16 units of "Lead".
    controller->SetParameterField({u"Lead", 8}, kProgramName, FT_VALUE, 0);
    EXPECT_EQ(controller->GetPresetXml(), "<?xml version=\"1.0\" ?>\n"
                                          "<Preset pluginId=\"00001234\" name=\"Lead\">\n"
                                          " <Param id=\"1\" val=\"0.25\" />\n"
                                          " <Param id=\"2\" val=\"1\" MIDI=\"7\" />\n"
                                          "</Preset>\n");
    // An empty program name leaves the name attribute out.
    controller->SetParameterField({nullptr, 0}, kProgramName, FT_VALUE, 0);
    EXPECT_EQ(controller->GetPresetXml().find("name="), std::string::npos);
}

TEST_F(PresetListTest, EveryPresetFormatRoundTripsThroughLoadAndSave)
{
    controller->SetPresetDialogs(&dialogs);
    for (const char* extension : {"vstpreset", "fxp", "aupreset", "xmlpreset"})
    {
        const std::string path = root.path() + "/elsewhere/Sound." + extension;
        fs::create_directories(root.path() + "/elsewhere");
        setFloat(kLevel, 0.125f);
        setFloat(kGain, 4.0f);
        dialogs.chosen = path;
        // Save to a folder outside the user folder; SaveNativePresetCommand then finds no list
        // entry and selects nothing.
        command(3);
        command(0);
        ASSERT_TRUE(fs::exists(path)) << extension;
        setFloat(kLevel, 0.5f);
        setFloat(kGain, 1.0f);
        command(2);
        command(0);
        EXPECT_FLOAT_EQ(floatOf(kLevel), 0.125f) << extension;
        EXPECT_FLOAT_EQ(floatOf(kGain), 4.0f) << extension;
    }
    EXPECT_TRUE(dialogs.failures.empty());
    // The first request was the .vstpreset save, offered with the preset types in the user folder.
    EXPECT_EQ(dialogs.requests.front().firstType, "vstpreset");
    EXPECT_EQ(dialogs.requests.front().startFolder, userFolder());
}

// Load Preset takes every form in which a host or the plug-in keeps its programs: a VST 2.4 host's
// program file of the wrapper's chunk, which carries the controller's state after the processor's;
// a VST3 preset saved under a program file's name; a property list; each with the plug-in's ids.
TEST_F(PresetListTest, LoadPresetTakesTheFilesHostsSaveOfThePlugin)
{
    controller->SetPresetDialogs(&dialogs);
    const std::string text = preset("name=\"Saved\"", 0.125f);
    std::string state;
    // The controller state is a little-endian length followed by the preset text.
    preset_files::appendLittleEndian<int32_t>(state, static_cast<int32_t>(text.size()));
    state += text;
    const std::string chunk = preset_files::wrapperChunk(state, "controller state");
    std::string program = "CcnK";
    // The host's program file is built by hand, with its header words in big-endian order.
    preset_files::appendBigEndian<int32_t>(program, static_cast<int32_t>(52 + chunk.size()));
    program += "FPCh";
    for (const int32_t word : {1, environment().vst2UniqueId, 1, 1})
    {
        preset_files::appendBigEndian<int32_t>(program, word);
    }
    program.append(28, '\0');
    preset_files::appendBigEndian<int32_t>(program, static_cast<int32_t>(chunk.size()));
    program += chunk;
    uint8_t classId[16];
    std::memcpy(classId, environment().processorClassId.data(), sizeof classId);
    const struct
    {
        const char* name;
        std::string bytes;
    } files[] = {
        {"Host.fxp", program},
        {"Vst3.fxp", preset_files::vstPresetBytes(classId, {}, text)},
        {"Sound.aupreset", preset_files::auPresetXml("Saved", text)},
    };
    for (const auto& f : files)
    {
        const std::string path = root.path() + "/elsewhere/" + f.name;
        write(path, f.bytes);
        setFloat(kLevel, 0.5f);
        dialogs.chosen = path;
        command(2);
        command(0);
        EXPECT_FLOAT_EQ(floatOf(kLevel), 0.125f) << f.name;
    }
}

// One rule for what a preset file is, on every road of the controller, in every file form: what
// holds no preset of this plug-in's is refused by Load Preset with a message that says why, left
// out of an imported bank with why (never "Could not write"), and left out of the user preset list.
TEST_F(PresetListTest, WhatIsNoPresetOfThePluginIsRefusedWithItsReasonOnEveryRoad)
{
    controller->SetPresetDialogs(&dialogs);
    std::string garbage;
    // 300 bytes that make no preset in any form; they are written as they are rather than wrapped.
    for (int i = 0; i < 300; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256);
    struct Case
    {
        const char* what;
        std::string text;
        const char* why; // in every form but a whole file of garbage
    };
    const Case cases[] = {
        {"another root element", "<Foo><Bar val=\"1\"/></Foo>",
         "holds no preset (its root element is <Foo>)"},
        {"another plug-in's id", preset("pluginId=\"00004321\"", 0.125f),
         "is a preset of another plug-in (plug-in id 00004321, this plug-in's 00001234)"},
        {"a plug-in id that is no number", preset("pluginId=\"zz\"", 0.125f),
         "holds a preset whose plug-in id is no number"},
        {"two root elements", preset("", 0.125f) + "<Preset/>",
         "holds a preset of more than one root element"},
        {"garbage", garbage, ""},
    };
    uint8_t classId[16];
    std::memcpy(classId, environment().processorClassId.data(), sizeof classId);
    // Wraps the text in each file form with this plug-in's ids, so only the inner preset is wrong.
    const auto inForm = [&](const std::string& extension, const std::string& text) -> std::string
    {
        if (extension == "vstpreset")
            return preset_files::vstPresetBytes(classId, {}, text);
        if (extension == "fxp")
            return preset_files::fxpBytes(environment().vst2UniqueId, "p", text);
        if (extension == "aupreset")
            return preset_files::auPresetXml("p", text);
        return text;
    };
    for (const Case& c : cases)
    {
        for (const std::string extension : {"vstpreset", "fxp", "aupreset", "xmlpreset"})
        {
            SCOPED_TRACE(std::string(c.what) + " as ." + extension);
            // Garbage has an empty `why`, and find("") always matches, so its message is checked
            // only for the "the file " prefix.
            const bool whole = c.text == garbage;
            const std::string path = root.path() + "/elsewhere/Refused." + extension;
            write(path, whole ? garbage : inForm(extension, c.text));
            setFloat(kLevel, 0.5f);
            dialogs.failures.clear();
            dialogs.chosen = path;
            command(2);
            command(0);
            EXPECT_FLOAT_EQ(floatOf(kLevel), 0.5f);
            ASSERT_EQ(dialogs.failures.size(), 1u);
            // rfind with position 0 tests that the message starts with this text.
            EXPECT_EQ(dialogs.failures[0].rfind("Could not load '" + path + "': the file ", 0), 0u)
                << dialogs.failures[0];
            EXPECT_NE(dialogs.failures[0].find(c.why), std::string::npos) << dialogs.failures[0];
        }
        // The same as a bank: the whole file, or one of the bank's presets (where one holds no
        // more than one element).
        if (c.text.find("<Preset/>") != std::string::npos)
            continue;
        const std::string bank = root.path() + "/elsewhere/Refused.xmlbank";
        // A good preset, then the case's text with its XML declaration cut off.
        write(bank,
              c.text == garbage
                  ? garbage
                  : "<Presets><Preset name=\"Good\"><Param id=\"1\" val=\"0.25\"/></Preset>" +
                        c.text.substr(c.text.find("?>") == std::string::npos ? 0 : c.text.find("?>") + 2) +
                        "</Presets>");
        dialogs.failures.clear();
        dialogs.chosen = bank;
        command(4);
        command(0);
        ASSERT_EQ(dialogs.failures.size(), 1u) << c.what;
        // A refused preset is reported as a refusal, not as a failed write.
        EXPECT_EQ(dialogs.failures[0].find("Could not write"), std::string::npos) << dialogs.failures[0];
        EXPECT_NE(dialogs.failures[0].find(c.text == garbage ? "Could not import '" + bank + "': the file "
                                                             : c.why),
                  std::string::npos)
            << dialogs.failures[0];
        // Each case's import starts from an empty user folder, so "Good" never meets an earlier
        // copy.
        fs::remove_all(userFolder());
    }
    // The user preset folder lists only the plug-in's own.
    writeUser("Own", preset("pluginId=\"00001234\"", 0.25f));
    // Each refused case is written in .vstpreset form beside a valid one; garbage is written raw.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        write(userFolder() + "Refused" + std::to_string(i) + ".vstpreset",
              cases[i].text == garbage ? garbage : inForm("vstpreset", cases[i].text));
    controller->ScanPresets();
    EXPECT_EQ(names(), (std::vector<std::string>{"Own"}));
}

// Pages the calling thread touched for the first time so far (none counted on Windows).
long firstTouches()
{
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
#else
    return 0;
#endif
}

// Listing the user presets reads what the list shows of each file, not the file: a valid preset of
// 15 MB lists at the cost of a small one, and is read whole only when chosen (its values then
// apply) or when a state is matched with the list.
TEST_F(PresetListTest, TheListReadsEachFilesHeadAndAPresetWholeOnlyWhenChosen)
{
    std::string large = preset("pluginId=\"00001234\" category=\"Big\"", 0.375f);
    // The 15 MiB of spaces sit before the closing tag, so the head that ScanPresets reads still
    // holds the category.
    large.insert(large.rfind("</Preset>"), 15u * 1024u * 1024u, ' ');
    writeUser("Large", large);
    const long before = firstTouches();
    controller->ScanPresets();
    const long touched = firstTouches() - before;
    EXPECT_EQ(names(), (std::vector<std::string>{"Large/Big"}));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // A sanitizer maps its own shadow pages as memory is first used.
    EXPECT_LT(touched, 256) << "pages of 4 KB first touched, where the file's text alone is 3,840";
#else
    (void)touched;
#endif
    // Choosing the preset reads it whole, and its Level applies.
    selectProgram(0);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.375f);
    // A state of the same values is that preset.
    selectProgram(-1);
    // This text has no category or plug-in id but the same Level, and it matches entry 0.
    controller->LoadPresetState(preset("", 0.375f), false);
    EXPECT_EQ(program(), 0);
}

TEST_F(PresetListTest, SavingANativePresetNamesRescansAndSelectsIt)
{
    // Sorts before "My Sound", both in category User, so the saved preset lands at index 1.
    writeUser("Another", preset("category=\"User\"", 0.5f));
    controller->SetPresetDialogs(&dialogs);
    programHandle(); // the Program parameter the editor would use
    dialogs.chosen = userFolder() + "My Sound.vstpreset";
    setFloat(kLevel, 0.125f);
    command(3);
    EXPECT_EQ(textOfHandle(kProgramName), u"My Sound");
    EXPECT_EQ(textOfHandle(kCategory), u"User");
    EXPECT_EQ(names(), (std::vector<std::string>{"Another/User", "My Sound/User"}));
    EXPECT_EQ(program(), 1);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.125f);
}

TEST_F(PresetListTest, CommandsNeedAnOpenEditorAndAChosenFile)
{
    setFloat(kLevel, 0.125f);
    command(3); // no editor
    // With no editor, RunPatchCommand returns before createFolderPath.
    EXPECT_FALSE(fs::exists(userFolder()));
    controller->SetPresetDialogs(&dialogs);
    dialogs.chosen.reset(); // cancelled
    // The cancelled Export is still recorded as a request but reports nothing.
    command(5);
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].save);
    EXPECT_EQ(dialogs.requests[0].firstType, "xmlbank");
    EXPECT_EQ(dialogs.requests[0].startFileName, "bank.xmlbank");
    EXPECT_TRUE(dialogs.failures.empty());
}

TEST_F(PresetListTest, FailedWritesAreReported)
{
    controller->SetPresetDialogs(&dialogs);
    for (const char* name : {"Sound.vstpreset", "Sound.xmlpreset", "bank.xmlbank"})
    {
        dialogs.chosen = root.path() + "/missing/" + name;
        // A name starting with 'b' is exported as a bank; the others are saved. .vstpreset goes
        // through SaveNativePresetCommand and .xmlpreset through SavePresetFile.
        command(name[0] == 'b' ? 5 : 3);
        command(0);
    }
    EXPECT_EQ(dialogs.failures.size(), 3u);
    // A failed native save skips the rescan, so the list stays empty.
    EXPECT_TRUE(controller->Presets().empty());

    // A folder or a link that leads nowhere, chosen as the file to save, is named in the message;
    // nothing is written beside it.
    const std::string folder = root.path() + "/Folder";
    fs::create_directory(folder);
    struct Case
    {
        std::string path;
        int32_t command;
        const char* why;
    };
    std::vector<Case> cases = {{folder, 3, "it is a folder, not a file"},
                               {folder, 5, "it is a folder, not a file"}};
#ifndef _WIN32 // Wine makes no symbolic links
    const std::string nowhere = root.path() + "/Nowhere.vstpreset";
    // A link to a file that does not exist, chosen as the save target.
    fs::create_symlink(root.path() + "/missing.vstpreset", nowhere);
    cases.push_back({nowhere, 3, "it is a link that leads nowhere"});
#endif
    for (const Case& c : cases)
    {
        dialogs.failures.clear();
        dialogs.chosen = c.path;
        command(c.command);
        command(0);
        ASSERT_EQ(dialogs.failures.size(), 1u) << c.path;
        EXPECT_NE(dialogs.failures[0].find(c.why), std::string::npos) << dialogs.failures[0];
    }
    // The save wrote nothing through the link and nothing into the folder.
    EXPECT_FALSE(fs::exists(root.path() + "/missing.vstpreset"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
}

// Every listed user preset goes into the bank, whichever of the listed file forms it is in.
TEST_F(PresetListTest, BanksExportAndImportTheUserPresets)
{
    writeUser("A", preset("", 0.1f));
    writeUser("B", preset("", 0.2f));
    ASSERT_TRUE(
        preset_files::writeFxp(userFolder() + "C.fxp", environment().vst2UniqueId, "C", preset("", 0.3f)));
    ASSERT_TRUE(preset_files::writeAuPreset(userFolder() + "D.aupreset", "D", preset("", 0.4f)));
    const std::string bank = root.path() + "/bank.xmlbank";
    // Called directly, so no dialog is involved.
    ASSERT_TRUE(controller->ExportBank(bank));
    const auto presets = preset_files::readBankFile(bank);
    ASSERT_TRUE(presets);
    std::vector<std::string> banked;
    for (const preset_files::BankPreset& p : *presets)
        banked.push_back(p.name);
    // Sorted because the bank's order is not what is tested.
    std::sort(banked.begin(), banked.end());
    EXPECT_EQ(banked, (std::vector<std::string>{"A", "B", "C", "D"}));

    // The import recreates the user folder and lists the four as .vstpreset files.
    fs::remove_all(userFolder());
    ASSERT_TRUE(controller->ImportBank(bank));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
    // D is index 3 in the sorted list and carries Level 0.4.
    selectProgram(3);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.4f);
}

TEST_F(PresetListTest, BankNamesCannotLeaveTheUserFolder)
{
    const std::string bank = root.path() + "/evil.xmlbank";
    // Each name tries to leave the user folder. The name ".." and the nameless preset produce no
    // file, as the expected list shows.
    write(bank, "<Presets><Preset name='../outside'/><Preset name='/abs'/><Preset name='..'/>"
                "<Preset name='sub/../../x'/><Preset/></Presets>");
    ASSERT_TRUE(controller->ImportBank(bank));
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
    {
        if (entry.is_regular_file())
        {
            files.push_back(fs::relative(entry.path(), root.path()).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    // Separators become '_', so every file stays directly in the user folder.
    EXPECT_EQ(files, (std::vector<std::string>{"evil.xmlbank", "user/.._outside.vstpreset",
                                               "user/_abs.vstpreset", "user/sub_.._.._x.vstpreset"}));
}

TEST_F(PresetListTest, ImportAsksBeforeReplacingAPreset)
{
    writeUser("A", preset("", 0.1f));
    const std::string bank = root.path() + "/bank.xmlbank";
    ASSERT_TRUE(preset_files::writeBank(bank, {{"A", preset("", 0.9f)}, {"New", preset("", 0.3f)}}));
    // Rescans, then deselects and selects index 0 again so that LoadProgram reads the file anew.
    auto levelOfA = [&]
    {
        controller->ScanPresets();
        selectProgram(-1);
        selectProgram(0);
        return floatOf(kLevel);
    };

    // With no editor there is no one to ask, so the existing A is kept.
    controller->ImportBank(bank); // no editor: A stays
    EXPECT_FLOAT_EQ(levelOfA(), 0.1f);
    controller->SetPresetDialogs(&dialogs);
    dialogs.answer = IPresetDialogs::Answer::kCancel;
    controller->ImportBank(bank);
    EXPECT_FLOAT_EQ(levelOfA(), 0.1f);
    dialogs.answer = IPresetDialogs::Answer::kOk;
    controller->ImportBank(bank);
    EXPECT_FLOAT_EQ(levelOfA(), 0.9f);
    EXPECT_EQ(dialogs.questions.front(), "Overwrite preset 'A'?");
}

// The question box answers from the host's run loop, after AskOkCancel has returned: the import
// waits for each answer and goes on with the presets after it.
TEST_F(PresetListTest, ImportGoesOnWhenTheQuestionIsAnsweredLater)
{
    writeUser("A", preset("", 0.1f));
    writeUser("C", preset("", 0.1f));
    const std::string bank = root.path() + "/bank.xmlbank";
    ASSERT_TRUE(preset_files::writeBank(
        bank, {{"A", preset("", 0.9f)}, {"B", preset("", 0.2f)}, {"C", preset("", 0.9f)}}));
    controller->SetPresetDialogs(&dialogs);
    // Questions are kept unanswered until answerLater runs.
    dialogs.deferQuestions = true;
    // Returns true while the import is still waiting on the question about A.
    ASSERT_TRUE(controller->ImportBank(bank));
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{"Overwrite preset 'A'?"}));
    EXPECT_FALSE(fs::exists(userFolder() + "B.vstpreset")); // waits for the answer about A

    // Ok replaces A; the import then writes B and stops at the question about C.
    dialogs.answerLater(IPresetDialogs::Answer::kOk);
    EXPECT_TRUE(fs::exists(userFolder() + "B.vstpreset"));
    EXPECT_EQ(dialogs.questions.back(), "Overwrite preset 'C'?");
    // Cancel keeps C's earlier Level, 0.1.
    dialogs.answerLater(IPresetDialogs::Answer::kCancel);
    EXPECT_TRUE(dialogs.pending.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    const auto levelOf = [&](int32_t index)
    {
        selectProgram(-1);
        selectProgram(index);
        return floatOf(kLevel);
    };
    // A has the bank's 0.9; C at index 2 keeps its own 0.1.
    EXPECT_FLOAT_EQ(levelOf(0), 0.9f);
    EXPECT_FLOAT_EQ(levelOf(2), 0.1f);
    EXPECT_TRUE(dialogs.failures.empty());
}

} // namespace controller_core_presets_test
