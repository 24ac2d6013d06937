/*
 * Tests how the controller applies preset texts, banks, parameter layouts and restored host states
 * to the five parameters declared in kParameters, each with its own rule for presets.
 * PresetDocumentTest builds a FakeController from that document with emulateIgnorePC set and
 * initializes it. It then offers readers for values, for the program name and number, and for the
 * messages staged for the DSP side. ApplyPresetTextTest runs a table of ApplyCase rows through
 * ApplyPresetText and compares every value, staged message and host report afterwards. The
 * remaining tests check which listed preset a loaded state selects, and that a preset file holding
 * a bank is not applied.
 */
#include "plugin/controller/controller_core.h"

#include "engine/util/utf8.h"
#include "platform/testing/temp_folder.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

// This file's names stay its own when the tests are compiled together in one unit.
namespace controller_core_preset_documents_test
{

namespace
{
using namespace controller_testing;

// Level and Gain are plain values; Scratch is not saved in presets; Mode is left alone by presets
// once "EIPC" went out; Category is the program category (host control 51).
const std::string kParameters =
    "<Parameter Handle='1' Module='10' Name='Level' Private='1'><patch-list>0.5</patch-list></Parameter>"
    "<Parameter Handle='2' Module='10' ModuleParamId='1' Name='Gain' Index='0'><patch-list>1</patch-list>"
    "</Parameter>"
    "<Parameter Handle='3' Module='11' Name='Scratch' Private='1' persistant='0'><patch-list>2</patch-list>"
    "</Parameter>"
    "<Parameter Handle='4' Module='12' Name='Mode' Private='1' ValueType='8' ignoreProgramChange='1'/>"
    "<Parameter Handle='6' Module='13' Name='Category' ValueType='1' HostControl='51'/>";

constexpr int32_t kLevel = 1, kGain = 2, kScratch = 3, kMode = 4, kCategory = 6;

class PresetDocumentTest : public ::testing::Test
{
protected:
    // Called while the controller member is built, before the constructor body runs; the EIPC rows
    // send EIPC to a controller built with this flag set.
    static ControllerEnvironment environment()
    {
        ControllerEnvironment e = documentEnvironment(parameterDocument(kParameters));
        e.emulateIgnorePC = true;
        return e;
    }
    // Members are built in declaration order, so the controller exists here; afterwards every test
    // starts from the document's values, e.g. Level 0.5, Gain 1 and Scratch 2 from their patch
    // lists.
    PresetDocumentTest() { controller.InitializeFromResource(); }

    float floatOf(int32_t handle) { return valueOf<float>(controller.GetParameterValue(handle)); }
    // The program name and number parameters are not in kParameters, so they are found by module
    // -1 with ids -5 and -4 rather than by handle.
    std::u16string programName()
    {
        return textOf(controller.GetParameterValue(controller.FindParameterHandle(-1, -5)));
    }
    int32_t program()
    {
        return valueOf<int32_t>(controller.GetParameterValue(controller.FindParameterHandle(-1, -4)));
    }

    // The messages staged since `from`, as "id handle" with the MIDI assignment's payload read
    // back (which also checks its sizes).
    std::vector<std::string> stagedSince(std::size_t from)
    {
        std::vector<std::string> lines;
        const std::vector<Message> staged = controller.Staged();
        for (std::size_t i = from; i < staged.size(); ++i)
        {
            const Message& m = staged[i];
            // Each line is the id's text, a space and the handle, e.g. "ppc 6" for the Category
            // parameter.
            std::string line = fourCharText(m.id) + " " + std::to_string(m.handle);
            // CCID holds a 4-byte MIDI controller number, -1 when the preset gives none: Level's
            // MIDI='7' reads back as "CCID 1 7", and Gain's absent one as "CCID 2 -1".
            if (m.id == que_msg_id::CCID)
            {
                line += " " + std::to_string(valueOf<int32_t>({m.payload.data(), 4}));
                EXPECT_EQ(m.payload.size(), 4u);
            }
            else if (m.id == que_msg_id::CCSX)
            {
                // CCSX starts with a 4-byte count of two-byte units followed by the units, so 'F0
                // 7F' (5 units) needs 4 + 10 = 14 bytes; the text is turned into UTF-8 and quoted,
                // so an empty assignment reads as ''.
                const int32_t units = valueOf<int32_t>({m.payload.data(), 4});
                EXPECT_EQ(m.payload.size(), 4u + 2u * static_cast<std::size_t>(units));
                line += " '" + encodeUtf8(wideFromRawBytes(m.payload.data() + 4, 2 * units)) + "'";
            }
            lines.push_back(line);
        }
        return lines;
    }

    static std::string fourCharText(int32_t id)
    {
        std::string text;
        // Takes the id's bytes from the highest down and drops zero bytes, so 0x43434944 gives
        // "CCID" and an id holding a zero byte gives fewer than four characters.
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            if (const char c = static_cast<char>((id >> shift) & 0xFF))
            {
                text += c;
            }
        }
        return text;
    }

    ManualTimers timers;
    // Built from environment() in the member initializer; the constructor body then initializes it
    // from the resource.
    FakeController controller{environment()};
};

// One row of the apply table: the text and how it is applied, then the state expected afterwards.
struct ApplyCase
{
    const char* name;
    std::string text;
    // Passed as ApplyPresetText's second argument; in these rows only true stages a preset's
    // values to the DSP side and reports to the host, while a parameter layout stages its changed
    // values either way.
    bool fromUser;
    // Picks a bank's preset or a layout's patch-list entry; the bank rows show a negative index
    // taking the first and an index past the end taking the last.
    int32_t presetIndex;
    // When set, EIPC is sent and checked before the apply, so Mode keeps 0 against the preset's 3.
    bool eipcSent;
    // Expected afterwards.
    float level, gain, scratch;
    int32_t mode;
    std::u16string programName, category;
    std::vector<std::string> staged;
    // Compared whole against the fake's valueReports, which only the user rows expect to be
    // non-empty.
    std::vector<int32_t> hostReports;
};

// The body of a preset without its opening tag, which each row prepends with its own attributes;
// id 99 and the Param with no id name nothing and must be skipped, and Scratch's 9 must not land
// because it has persistant='0'.
const std::string kWarm = "<Param id='1' val='0.25' MIDI='7' MIDI_SYSEX='F0 7F'/><Param id='2' val='3'/>"
                          "<Param id='3' val='9'/><Param id='99' val='1'/><Param val='1'/></Preset>";
// Two presets, so index 5 is past the end and takes Two.
const std::string kBank = "<Presets><Preset name='One'><Param id='1' val='0.1'/></Preset>"
                          "<Preset name='Two'><Param id='1' val='0.2'/></Preset></Presets>";
// Three presets, so index 1 takes the middle one, which neither the first nor the last would give.
const std::string kBankOfThree = "<Presets><Preset name='One'><Param id='1' val='0.1'/></Preset>"
                                 "<Preset name='Two'><Param id='1' val='0.2'/></Preset>"
                                 "<Preset name='Three'><Param id='1' val='0.3'/></Preset></Presets>";
// A controller document rather than a preset: the index picks a patch-list entry, so index 1 gives
// Level 5 and index 0 gives 10; Scratch's single entry 7 serves both, handle 4's empty list
// changes nothing and handle 42 names no parameter.
const std::string kLayout = "<Controller><PatchManager><Parameters>"
                            "<Parameter Handle='1'><patch-list>10 5</patch-list></Parameter>"
                            "<Parameter Handle='3'><patch-list>7</patch-list></Parameter>"
                            "<Parameter Handle='4'><patch-list></patch-list></Parameter>"
                            "<Parameter Handle='42'><patch-list>1</patch-list></Parameter>"
                            "</Parameters></PatchManager></Controller>";

// Joins the fixture with the case table, so each row gets its own freshly built and initialized
// controller.
class ApplyPresetTextTest : public PresetDocumentTest, public ::testing::WithParamInterface<ApplyCase>
{
};

TEST_P(ApplyPresetTextTest, AppliesTheChosenPresetsValues)
{
    const ApplyCase& c = GetParam();
    // Sent before the count below, so EIPC's own messages are not among those compared.
    if (c.eipcSent)
    {
        controller.SendEmulateIgnorePC();
        ASSERT_TRUE(controller.EmulateIgnorePCSent());
    }
    const std::size_t before = controller.Staged().size();
    controller.ApplyPresetText(c.text, c.fromUser, c.presetIndex);

    EXPECT_FLOAT_EQ(floatOf(kLevel), c.level);
    EXPECT_FLOAT_EQ(floatOf(kGain), c.gain);
    EXPECT_FLOAT_EQ(floatOf(kScratch), c.scratch);
    EXPECT_EQ(valueOf<int32_t>(controller.GetParameterValue(kMode)), c.mode);
    EXPECT_EQ(programName(), c.programName);
    EXPECT_EQ(textOf(controller.GetParameterValue(kCategory)), c.category);
    EXPECT_EQ(stagedSince(before), c.staged);
    EXPECT_EQ(controller.valueReports, c.hostReports);
}

// PresetFromUser traced: Level takes 0.25 and stages "ppc 1", "CCID 1 7" and "CCSX 1 'F0 7F'";
// Gain takes 3 with "CCID 2 -1" and "CCSX 2 ''"; Scratch stays 2 against the text's 9; Category
// "Pads" stages "ppc 6". The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyPresetTextTest,
    ::testing::Values(
        // The non-persistent Scratch keeps its value; ids that name nothing are skipped. The name
        // goes nowhere (the controller serves it); the category to the DSP side; Level to the DSP
        // side with its MIDI assignment; Gain to the host, with its (absent) assignment to the DSP.
        ApplyCase{"PresetFromUser",
                  "<Preset pluginId='0000abcd' name='Warm' category='Pads'>" + kWarm,
                  true,
                  0,
                  false,
                  0.25f,
                  3.0f,
                  2.0f,
                  0,
                  u"Warm",
                  u"Pads",
                  {"ppc 6", "ppc 1", "CCID 1 7", "CCSX 1 'F0 7F'", "CCID 2 -1", "CCSX 2 ''"},
                  {0}},
        ApplyCase{"NoPluginIdStagesNoMidiAssignment",
                  "<Preset name='Warm' category='Pads'>" + kWarm,
                  true,
                  0,
                  false,
                  0.25f,
                  3.0f,
                  2.0f,
                  0,
                  u"Warm",
                  u"Pads",
                  {"ppc 6", "ppc 1"},
                  {0}},
        ApplyCase{"ProcessorStateUpdatesOnlyTheController",
                  "<Preset pluginId='0000abcd' name='Warm' category='Pads'>" + kWarm,
                  false,
                  0,
                  false,
                  0.25f,
                  3.0f,
                  2.0f,
                  0,
                  u"Warm",
                  u"Pads",
                  {},
                  {}},
        ApplyCase{"OlderRootParameters",
                  "<Parameters name='Old'><Param id='2' val='4'/></Parameters>",
                  false,
                  0,
                  false,
                  0.5f,
                  4.0f,
                  2.0f,
                  0,
                  u"Old",
                  u"",
                  {},
                  {}},
        // Preset n of a bank is its (n + 1)th, with presets after it.
        ApplyCase{"BankIndexZeroTakesTheFirst",
                  kBankOfThree,
                  false,
                  0,
                  false,
                  0.1f,
                  1.0f,
                  2.0f,
                  0,
                  u"One",
                  u"",
                  {},
                  {}},
        ApplyCase{"BankIndexOneTakesTheSecond",
                  kBankOfThree,
                  false,
                  1,
                  false,
                  0.2f,
                  1.0f,
                  2.0f,
                  0,
                  u"Two",
                  u"",
                  {},
                  {}},
        ApplyCase{"BankIndexPastTheEndTakesTheLast",
                  kBank,
                  false,
                  5,
                  false,
                  0.2f,
                  1.0f,
                  2.0f,
                  0,
                  u"Two",
                  u"",
                  {},
                  {}},
        ApplyCase{"BankNegativeIndexTakesTheFirst",
                  kBank,
                  false,
                  -1,
                  false,
                  0.1f,
                  1.0f,
                  2.0f,
                  0,
                  u"One",
                  u"",
                  {},
                  {}},
        // Every changed value goes to the DSP side, persistent or not; an empty list changes nothing.
        ApplyCase{"ParameterLayoutSecondItem",
                  kLayout,
                  false,
                  1,
                  false,
                  5.0f,
                  1.0f,
                  7.0f,
                  0,
                  u"Factory",
                  u"",
                  {"ppc 1", "ppc 3"},
                  {}},
        ApplyCase{"ParameterLayoutFirstItem",
                  kLayout,
                  false,
                  0,
                  false,
                  10.0f,
                  1.0f,
                  7.0f,
                  0,
                  u"Factory",
                  u"",
                  {"ppc 1", "ppc 3"},
                  {}},
        ApplyCase{"BeforeEipcIgnoreProgramChangeIsSet",
                  "<Preset><Param id='4' val='3'/></Preset>",
                  false,
                  0,
                  false,
                  0.5f,
                  1.0f,
                  2.0f,
                  3,
                  u"",
                  u"",
                  {},
                  {}},
        ApplyCase{"AfterEipcIgnoreProgramChangeIsKept",
                  "<Preset><Param id='4' val='3'/></Preset>",
                  false,
                  0,
                  true,
                  0.5f,
                  1.0f,
                  2.0f,
                  0,
                  u"",
                  u"",
                  {},
                  {}},
        ApplyCase{"TextThatDoesNotParseChangesNothing",
                  "<Preset name='Broken'><Param id='1' val='0.9'></Preset>",
                  true,
                  0,
                  false,
                  0.5f,
                  1.0f,
                  2.0f,
                  0,
                  u"Factory",
                  u"",
                  {},
                  {}},
        ApplyCase{"NoPresetElementChangesNothing",
                  "<Controller><PatchManager/></Controller>",
                  true,
                  0,
                  false,
                  0.5f,
                  1.0f,
                  2.0f,
                  0,
                  u"Factory",
                  u"",
                  {},
                  {}}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// Three listed presets; the second is the text below byte for byte.
class LoadPresetStateTest : public PresetDocumentTest
{
protected:
    // Lists three presets with a hash of their text; Lead's and Bass's hashes come from real
    // texts, Pad's is given directly, and none lists values, so a state can select one only by its
    // whole text.
    LoadPresetStateTest()
    {
        controller.SetPresets({{"Lead", "", "Lead.vstpreset", presetTextHash("<Preset/>"), {}},
                               {"Bass", "", "Bass.vstpreset", presetTextHash(kBass), {}},
                               {"Pad", "", "Pad.vstpreset", 3, {}}});
    }
    // Named 'Saved as', unlike its listing 'Bass', so the tests can tell whether the listed name
    // or the text's own wins.
    static constexpr const char* kBass = "<Preset name='Saved as'><Param id='1' val='0.75'/></Preset>";
};

TEST_F(LoadPresetStateTest, TheListedPresetWithTheSameTextIsSelected)
{
    // Loaded with true as the second argument, so the selection is reported to the host once.
    controller.LoadPresetState(kBass, true);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.75f);
    EXPECT_EQ(program(), 1);
    EXPECT_EQ(programName(), u"Bass") << "the listed name, not the text's";
    EXPECT_EQ(controller.programReports, (std::vector<int32_t>{1}));
}

TEST_F(LoadPresetStateTest, ATextNoPresetHasSelectsNoneAndKeepsTheName)
{
    // The first load selects Bass; the second differs by a trailing newline, so its hash matches
    // nothing and the selection falls to -1.
    controller.LoadPresetState(kBass, false);
    controller.LoadPresetState(std::string(kBass) + "\n", false); // one byte more
    EXPECT_EQ(program(), -1);
    EXPECT_EQ(programName(), u"Saved as") << "as the text set it";
    EXPECT_TRUE(controller.programReports.empty()) << "a restored state is no edit of the host's";
    // shownPrograms records each shown selection in order, here 1 then -1, while programReports
    // stays empty because both loads passed false.
    EXPECT_EQ(controller.shownPrograms, (std::vector<int32_t>{1, -1})) << "then none of the list";
}

TEST_F(LoadPresetStateTest, AStateThatDoesNotParseChangesNothing)
{
    // Bass is selected first, so the checks below show that a text missing its closing tags, and
    // an empty text, leave the value, program, name and shown list as they were.
    controller.LoadPresetState(kBass, false);
    controller.LoadPresetState("<Preset name='Other'><Param id='1' val='0.1'>", false);
    controller.LoadPresetState("", false);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.75f);
    EXPECT_EQ(program(), 1);
    EXPECT_EQ(programName(), u"Bass");
    EXPECT_EQ(controller.shownPrograms, (std::vector<int32_t>{1}));
}

// The state a host saves is the plug-in's own text of the values, not the preset file's: it is the
// listed preset whose every value the controller holds once the state is applied, as the plug-in
// writes them back; of several, the one that sets the most. A preset one of whose values differs is
// not it, wherever that value comes in the preset. Values a preset cannot set (not saved, unknown)
// do not count.
TEST_F(PresetDocumentTest, AStateHoldingAListedPresetsValuesIsThatPreset)
{
    // Full and Lead both set Level 0.25, so one state can hold both; Bass also sets Scratch and
    // the unknown 99, which do not count; Empty sets nothing and is never selected, as the edit
    // case shows.
    controller.SetPresets(
        {{"Full", "", "Full.vstpreset", 2, {{kLevel, "0.25"}, {kGain, "3"}}},
         {"Lead", "", "Lead.vstpreset", 1, {{kLevel, "0.25"}}},
         {"Bass", "", "Bass.vstpreset", 3, {{kLevel, "0.123456789"}, {kScratch, "9"}, {99, "1"}}},
         {"Empty", "", "Empty.vstpreset", 4, {}}});
    struct Case
    {
        const char* what;
        const char* values;
        int32_t program;
        std::u16string name;
    };
    // The cases run in order on one controller, so a value a case leaves out keeps what the case
    // before set. The fifth finds Level still 0.5 from the edit and matches nothing; the sixth
    // finds Gain still 3 and matches Full. In the first, Gain 4 rules Full out and leaves Lead. In
    // the third, 0.123456789 written back to six digits is 0.123457, which matches Bass.
    const Case cases[] = {
        {"every value of one preset, and one of another but its last",
         "<Param id='1' val='0.25'/><Param id='2' val='4'/>", 1, u"Lead"},
        {"the preset that sets the most", "<Param id='2' val='3.0'/><Param id='1' val='0.250'/>", 0, u"Full"},
        {"floats as written back, to six digits", "<Param id='1' val='0.123457'/><Param id='2' val='4'/>", 2,
         u"Bass"},
        {"an edit", "<Param id='1' val='0.5'/><Param id='2' val='3'/>", -1, u"Saved as"},
        {"a value missing, and the one held differs", "<Param id='2' val='3'/>", -1, u"Saved as"},
        {"a value missing, and the one held is the preset's", "<Param id='1' val='0.25'/>", 0, u"Full"},
    };
    for (const Case& c : cases)
    {
        // Every text is named 'Saved as', the name that stays when no listed preset matches.
        controller.LoadPresetState(std::string("<Preset name='Saved as'>") + c.values + "</Preset>", false);
        EXPECT_EQ(program(), c.program) << c.what;
        EXPECT_EQ(programName(), c.name) << c.what;
    }
}

TEST_F(PresetDocumentTest, PresetFileIsAppliedFromTheUserAtTheIndex)
{
    // The XML declaration ahead of the bank still parses, and index 1 takes Two, so Level becomes
    // 0.2.
    controller.ApplyPresetText(std::string("<?xml version='1.0' encoding='UTF-8'?>") + kBank, true, 1);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.2f);
    EXPECT_EQ(stagedSince(0), (std::vector<std::string>{"ppc 6", "ppc 1"}))
        << "from the user: on to the DSP side";
    // A file is taken only when it holds one preset: a bank under a preset's name is none.
    platform::testing_support::TempFolder folder;
    const std::string bank = folder / "bank.xmlpreset";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // LoadPresetFile reads it.
    std::ofstream(bank) << "<?xml version='1.0' encoding='UTF-8'?>" << kBank;
    // The bank file and the missing file are both refused, so Level keeps the 0.2 set above.
    controller.LoadPresetFile(bank, 0);
    controller.LoadPresetFile(folder / "missing.xmlpreset", 0);
    EXPECT_FLOAT_EQ(floatOf(kLevel), 0.2f);
}

} // namespace

} // namespace controller_core_preset_documents_test
