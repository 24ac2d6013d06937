// Preset XML of the DSP side: the exact text written, and what reading applies.

#include "parameter_registry.h"

#include "engine/core/plug.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "testing/parameter_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test adds parameters through the fixture's Add and reads the text back from the shared
// manager.
class PresetXmlTest : public ParameterFixture
{
protected:
    // The plugin id is set for each test and reset to 0 on teardown, so no test sees another's id.
    PresetXmlTest() { setPresetPluginId(0x1234ABCD); }
    ~PresetXmlTest() override { setPresetPluginId(0); }

    // One parameter of every type, MIDI assignments, a program name and category, and a parameter
    // that is not saved.
    void AddEveryType()
    {
        // MIDI and MIDI_SYSEX in the setup come back as attributes of Param 1 in kEveryType.
        Add(parameter_type::kFloat,
            R"(<Parameter Handle="1" MIDI="33554439" MIDI_SYSEX="F0 41"><patch-list>0.5</patch-list></Parameter>)");
        Add(parameter_type::kInt,
            R"(<Parameter Handle="2" RangeMinimum="-10"><patch-list>-3</patch-list></Parameter>)");
        Add(parameter_type::kEnum,
            R"(<Parameter Handle="3" MetaData="A,B,C"><patch-list>2</patch-list></Parameter>)");
        Add(parameter_type::kBool, R"(<Parameter Handle="4"><patch-list>1</patch-list></Parameter>)");
        Add(parameter_type::kText,
            R"(<Parameter Handle="5"><patch-list>"a&amp;b &lt;c&gt; d"</patch-list></Parameter>)");
        Add(parameter_type::kFilename, R"(<Parameter Handle="6"><patch-list>x.wav</patch-list></Parameter>)");
        Add(parameter_type::kBlob, R"(<Parameter Handle="7"><patch-list>AQID</patch-list></Parameter>)");
        // Host controls 4 and 51 make handles 8 and 9 the program name and category. kEveryType
        // shows them as the root's name and category, with no Param of their own.
        Add(parameter_type::kText,
            R"(<Parameter Handle="8" HostControl="4"><patch-list>'My Preset'</patch-list></Parameter>)");
        Add(parameter_type::kText,
            R"(<Parameter Handle="9" HostControl="51"><patch-list>Bass</patch-list></Parameter>)");
        // Not persistent and with no plug, so handle 10 is missing from kEveryType.
        Add(parameter_type::kFloat,
            R"(<Parameter Handle="10" persistant="false"><patch-list>7</patch-list></Parameter>)");
        // A number is written with six significant digits, so 1234567.5 comes out as
        // "1.23457e+06".
        Add(parameter_type::kFloat,
            R"(<Parameter Handle="11" MIDI="100663296"><patch-list>1234567.5</patch-list></Parameter>)");
    }

    std::string Preset(bool includeUnsaved = false)
    {
        std::string text;
        manager.GetPresetXml(text, includeUnsaved);
        return text;
    }
};

// Handle 5's value loses its surrounding quotes and is escaped again inside the attribute.
const char kEveryType[] = "<?xml version=\"1.0\" ?>\n"
                          "<Preset pluginId=\"1234abcd\" name=\"My Preset\" category=\"Bass\">\n"
                          " <Param id=\"1\" val=\"0.5\" MIDI=\"33554439\" MIDI_SYSEX=\"F0 41\" />\n"
                          " <Param id=\"2\" val=\"-3\" />\n"
                          " <Param id=\"3\" val=\"2\" />\n"
                          " <Param id=\"4\" val=\"1\" />\n"
                          " <Param id=\"5\" val=\"a&amp;b &lt;c&gt; d\" />\n"
                          " <Param id=\"6\" val=\"x.wav\" />\n"
                          " <Param id=\"7\" val=\"AQID\" />\n"
                          " <Param id=\"11\" val=\"1.23457e+06\" MIDI=\"100663296\" />\n"
                          "</Preset>\n";

TEST_F(PresetXmlTest, WritesEveryTypeExactly)
{
    AddEveryType();
    EXPECT_EQ(Preset(), kEveryType);
}

TEST_F(PresetXmlTest, EmptyManagerWritesOnlyTheRoot)
{
    // Even with no parameters, the declaration and a self-closing root with pluginId are written.
    EXPECT_EQ(Preset(), "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"1234abcd\" />\n");
}

TEST_F(PresetXmlTest, EmptyProgramNameIsLeftOut)
{
    Add(parameter_type::kText, R"(<Parameter Handle="8" HostControl="4"/>)");
    EXPECT_EQ(Preset(), "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"1234abcd\" />\n");
}

TEST_F(PresetXmlTest, UnsavedParametersThatDrivePlugsOnRequest)
{
    dsp_patch_parameter_base* driving =
        Add(parameter_type::kInt, R"(<Parameter Handle="1" persistant="0"/>)");
    Add(parameter_type::kInt, R"(<Parameter Handle="2" persistant="0"/>)");
    Add(parameter_type::kInt, R"(<Parameter Handle="3" persistant="0" HostControl="25"/>)");
    // Handle 1 gets a plug and host control 25 is connected to another plug output. Handle 2 has
    // no plug, and handle 3 has a host control, so only handle 1 qualifies when includeUnsaved is
    // true.
    UPlug output(nullptr, DIR_OUT, DT_INT);
    driving->AddPlug(&output);
    manager.ConnectHostControlPlug(25, &output);
    EXPECT_EQ(Preset(false), "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"1234abcd\" />\n");
    EXPECT_EQ(Preset(true), "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"1234abcd\">\n"
                            " <Param id=\"1\" val=\"0\" />\n</Preset>\n");
}

TEST_F(PresetXmlTest, ReadingRestoresEveryValue)
{
    AddEveryType();
    const std::string saved = Preset();

    // The same parameters with their values and assignments reset.
    for (const auto& parameter : manager.Parameters())
    {
        // Every value, assignment and sysex is cleared, and the next assertion checks that the
        // text really changed, so a passing read cannot be a no-op.
        parameter->SetAllFromWideText(u"");
        parameter->SetControllerId(-1, false);
        parameter->sysex.clear();
    }
    ASSERT_NE(Preset(), saved);
    manager.SetPresetXml(saved);
    EXPECT_EQ(Preset(), saved);
    EXPECT_EQ(manager.FindParameterByHandle(1)->sysex, u"F0 41");
    EXPECT_EQ(manager.FindParameterByHandle(8)->GetValueText(0, 0), "My Preset");
}

TEST_F(PresetXmlTest, ReadingTheSameTextTwiceChangesNothingTheSecondTime)
{
    // With the automator output on, each applied change is recorded in container.parameterChanges,
    // and the second read is measured against that record.
    container.midiAutomatorOutput = true;
    AddEveryType();
    const std::string saved = Preset();
    for (const auto& parameter : manager.Parameters())
        parameter->SetAllFromWideText(u"");
    manager.SetPresetXml(saved);
    const size_t applied = container.parameterChanges.size();
    EXPECT_GT(applied, 0u);
    manager.SetPresetXml(saved);
    EXPECT_EQ(container.parameterChanges.size(), applied);
}

TEST_F(PresetXmlTest, OlderRootMissingValuesAndUnknownIds)
{
    dsp_patch_parameter_base* a = Add(parameter_type::kInt, R"(<Parameter Handle="1"/>)");
    dsp_patch_parameter_base* b =
        Add(parameter_type::kInt, R"(<Parameter Handle="2"><patch-list>4</patch-list></Parameter>)");
    dsp_patch_parameter_base* name =
        Add(parameter_type::kText, R"(<Parameter HostControl="4"><patch-list>Old</patch-list></Parameter>)");
    // The older "Parameters" root has no pluginId, so the MIDI attribute of id 2 is ignored. Id 99
    // names no parameter, and the Param without an id is skipped; neither changes anything.
    manager.SetPresetXml("<?xml version=\"1.0\" ?>\n<Parameters>\n <Param id=\"1\" val=\"7\" />\n"
                         " <Param id=\"2\" MIDI=\"33554433\" />\n <Param id=\"99\" val=\"5\" />\n"
                         " <Param val=\"6\" />\n</Parameters>\n");
    EXPECT_EQ(a->GetValueText(0, 0), "7");
    EXPECT_EQ(b->GetValueText(0, 0), "4");   // no "val": value left alone
    EXPECT_EQ(b->controllerId, -1);          // no "pluginId": MIDI ignored
    EXPECT_EQ(name->GetValueText(0, 0), ""); // no "name": the program name empties
}

TEST_F(PresetXmlTest, MidiAssignmentsComeOnlyWithPluginId)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kInt, R"(<Parameter Handle="1" MIDI="33554439"/>)");
    // The pluginId only needs to be present; "zz" is not checked against the plug-in's own id.
    manager.SetPresetXml(
        "<Preset pluginId=\"zz\"><Param id=\"1\" val=\"3\" MIDI=\"-1\" MIDI_SYSEX=\"x\"/></Preset>");
    // The same controller id as in the setup, written in hex.
    EXPECT_EQ(p->controllerId, 0x02000007); // -1 leaves the assignment
    EXPECT_EQ(p->GetValueText(0, 0), "3");
    manager.SetPresetXml("<Preset pluginId=\"zz\"><Param id=\"1\" val=\"3\" MIDI=\"33554440\"/></Preset>");
    EXPECT_EQ(p->controllerId, 0x02000008);
    // The new assignment came with no MIDI_SYSEX, so the sysex is left empty.
    EXPECT_EQ(p->sysex, u"");
}

TEST_F(PresetXmlTest, PolyphonicAndIgnoredParametersTakeNoValue)
{
    dsp_patch_parameter_base* poly =
        Add(parameter_type::kInt, R"(<Parameter Handle="1" isPolyphonic="1" VoiceCount="128"/>)");
    dsp_patch_parameter_base* ignoring =
        Add(parameter_type::kInt, R"(<Parameter Handle="2" ignoreProgramChange="1"/>)");
    const std::string text = "<Preset><Param id=\"1\" val=\"3\"/><Param id=\"2\" val=\"3\"/></Preset>";
    manager.SetPresetXml(text);
    // A polyphonic parameter takes no value from a preset, so it keeps 0.
    EXPECT_EQ(poly->GetValueText(0, 0), "0");
    EXPECT_EQ(ignoring->GetValueText(0, 0), "3");

    ignoring->SetValueFromText("0", 0, 0);
    // Until this EIPC message, ignoreProgramChange has no effect. After it, the second read leaves
    // "0" in place.
    PayloadStream empty = PayloadBuilder().Stream();
    manager.ReceiveContainerMessage(que_msg_id::EIPC, empty);
    manager.SetPresetXml(text);
    EXPECT_EQ(ignoring->GetValueText(0, 0), "0");
}

TEST_F(PresetXmlTest, TextsThatDoNotParseChangeNothing)
{
    dsp_patch_parameter_base* p =
        Add(parameter_type::kInt, R"(<Parameter Handle="1"><patch-list>2</patch-list></Parameter>)");
    // An empty string, an unclosed element, plain text and a foreign root are each rejected before
    // any parameter is touched.
    for (const char* text :
         {"", "<Preset><Param id=\"1\" val=\"5\"", "garbage", "<Other><Param id=\"1\" val=\"5\"/></Other>"})
    {
        manager.SetPresetXml(text);
        EXPECT_EQ(p->GetValueText(0, 0), "2") << text;
    }
}
} // namespace
