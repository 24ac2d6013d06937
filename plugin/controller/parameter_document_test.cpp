/*
 * Checks readParameterDocument against small documents that parameterDocument wraps around a
 * Parameter or ChildController fragment: defaults for missing attributes, forced privacy, voice
 * values taken from patch lists, when the enum list and sysex are read, numbers read regardless of
 * locale, pin index numbering, and broken input that gives empty lists.
 */
#include "plugin/controller/parameter_document.h"

#include "engine/util/datatypes.h"
#include "plugin/controller/testing/controller_test_support.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
using namespace controller_testing;

class ParameterDocumentTest : public ::testing::Test
{
protected:
    // Whitespace condensing is a TinyXML global; turning it off keeps the two blanks of 'a  b' in
    // the text-value case.
    void SetUp() override { TiXmlBase::SetCondenseWhiteSpace(false); }

    // Flags any count other than one, and answers a default record when there is none so the
    // caller's checks fail instead of reading past an empty list.
    static ParameterRecord only(const std::string& parameter)
    {
        const ParameterDocument d = readParameterDocument(parameterDocument(parameter));
        EXPECT_EQ(d.parameters.size(), 1u);
        return d.parameters.empty() ? ParameterRecord{} : d.parameters.front();
    }
};

TEST_F(ParameterDocumentTest, MissingAttributesTakeTheirDefaults)
{
    const ParameterRecord p = only("<Parameter/>");
    EXPECT_EQ(p.handle, -1);
    EXPECT_EQ(p.moduleHandle, -1);
    EXPECT_EQ(p.moduleParameterId, 0);
    EXPECT_EQ(p.datatype, DT_FLOAT);
    EXPECT_FALSE(p.isPrivate);
    EXPECT_EQ(p.hostTag, -1);
    EXPECT_TRUE(p.persistent);
    EXPECT_EQ(p.hostControl, -1);
    EXPECT_DOUBLE_EQ(p.rangeMinimum, 0.0);
    EXPECT_DOUBLE_EQ(p.rangeMaximum, 10.0);
    EXPECT_EQ(p.midiController, -1);
    ASSERT_EQ(p.voiceValues.size(), 1u);
    EXPECT_EQ(p.voiceValues[0], RawBytes(4, 0));
}

TEST_F(ParameterDocumentTest, EveryAttributeIsRead)
{
    // PatchCount is given but not read: voice values come only from the patch list.
    const ParameterRecord p = only(
        "<Parameter Handle='5' Module='17' ModuleParamId='3' Name='Gain \xC3\xA9' ValueType='8' Index='4' "
        "persistant='0' HostControl='21' ignoreProgramChange='1' RangeMinimum='-2.5' RangeMaximum='1e3' "
        "MetaData='A,B' MIDI='33554439' MIDI_SYSEX='F0 7F' "
        "PatchCount='128'><patch-list>1</patch-list></Parameter>");
    EXPECT_EQ(p.handle, 5);
    EXPECT_EQ(p.moduleHandle, 17);
    EXPECT_EQ(p.moduleParameterId, 3);
    EXPECT_EQ(p.name, u"Gain \u00e9");
    // ValueType 8 is the int datatype, which is also why MetaData is read into enumList.
    EXPECT_EQ(p.datatype, DT_INT);
    EXPECT_EQ(p.hostTag, 4);
    EXPECT_FALSE(p.persistent);
    EXPECT_EQ(p.hostControl, 21);
    EXPECT_TRUE(p.ignoreProgramChange);
    EXPECT_DOUBLE_EQ(p.rangeMinimum, -2.5);
    EXPECT_DOUBLE_EQ(p.rangeMaximum, 1000.0);
    EXPECT_EQ(p.enumList, u"A,B");
    EXPECT_EQ(p.midiController, 33554439);
    EXPECT_EQ(p.midiSysex, u"F0 7F");
    EXPECT_EQ(p.voiceValues[0], rawValue(int32_t{1}));
}

TEST_F(ParameterDocumentTest, TextAndBlobParametersAreAlwaysPrivate)
{
    EXPECT_TRUE(only("<Parameter ValueType='1' Index='3'/>").isPrivate);
    // A blob parameter stays private even with Private='0' given.
    EXPECT_TRUE(only("<Parameter ValueType='10' Private='0'/>").isPrivate);
    EXPECT_FALSE(only("<Parameter ValueType='6'/>").isPrivate);
    // Polyphony is kept for private parameters only.
    EXPECT_FALSE(only("<Parameter isPolyphonic='true'/>").polyphonic);
    EXPECT_TRUE(only("<Parameter Private='1' isPolyphonic='true'/>").polyphonic);
}

TEST_F(ParameterDocumentTest, VoiceValuesComeFromPatchLists)
{
    // ValueType 3 holds 8-byte doubles, so its zero value is 8 bytes; text (1) has no fixed size
    // and gets an empty value.
    EXPECT_EQ(only("<Parameter ValueType='3'/>").voiceValues, std::vector<RawBytes>{RawBytes(8, 0)});
    EXPECT_EQ(only("<Parameter ValueType='1'/>").voiceValues, std::vector<RawBytes>{RawBytes()});
    // Only the first item of "10.0154 5" counts; the 5 is ignored.
    EXPECT_EQ(only("<Parameter ValueType='3'><patch-list>10.0154 5</patch-list></Parameter>").voiceValues[0],
              rawValue(10.0154));
    // The first patch list and every element after it, one voice each; an empty one gives zero.
    const ParameterRecord voices =
        only("<Parameter ValueType='6'><Other>9</Other><patch-list>1</patch-list><x>2</x><y/></Parameter>");
    EXPECT_EQ(voices.voiceValues, (std::vector<RawBytes>{rawValue(1.0f), rawValue(2.0f), RawBytes(4, 0)}));
    // Quotes group, blanks inside a text survive.
    EXPECT_EQ(only("<Parameter ValueType='1'><patch-list>'a  b' c</patch-list></Parameter>").voiceValues[0],
              rawBytesFromWide(u"a  b"));
    // Enum values are held in 4 bytes, as everywhere on the controller side.
    EXPECT_EQ(only("<Parameter ValueType='0'><patch-list>3</patch-list></Parameter>").voiceValues[0],
              rawValue(int32_t{3}));
}

TEST_F(ParameterDocumentTest, MetaDataIsReadForIntAndTextOnly)
{
    EXPECT_EQ(only("<Parameter ValueType='8' MetaData='Multi,Mono'/>").enumList, u"Multi,Mono");
    EXPECT_EQ(only("<Parameter ValueType='6' MetaData='Multi,Mono'/>").enumList, u"");
    EXPECT_EQ(only("<Parameter MIDI_SYSEX='F0'/>").midiSysex, u""); // without a MIDI controller
}

TEST_F(ParameterDocumentTest, NumbersIgnoreTheProcessLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // A German numeric locale writes a decimal comma, so a locale-dependent reader would misread
    // 0.25; setlocale answers null when that locale is missing.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // ' +7' goes through numberStart: the blank and the '+' are stripped before from_chars.
    const ParameterRecord p = only("<Parameter RangeMinimum='0.25' RangeMaximum=' +7'/>");
    // The locale is restored right after the read so the checks and later tests run under the
    // saved one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(p.rangeMinimum, 0.25);
    EXPECT_DOUBLE_EQ(p.rangeMaximum, 7.0);
    if (!switched)
    {
        GTEST_LOG_(INFO) << "no German locale installed; read under the C locale only";
    }
    // Text that holds no number keeps the default, a number too large is clamped.
    EXPECT_EQ(only("<Parameter Handle='none'/>").handle, -1);
    EXPECT_EQ(only("<Parameter Handle='99999999999'/>").handle, 2147483647);
}

TEST_F(ParameterDocumentTest, ChildControllersWithPins)
{
    const ParameterDocument d = readParameterDocument(parameterDocument(
        "", "<ChildController Type='TS Thing' Handle='42'><Pins><Pin type='3' default='1.5'/>"
            "<Pin idx='5'/><Other type='1' default='x'/></Pins></ChildController><ChildController/>"));
    ASSERT_EQ(d.childControllers.size(), 2u);
    const ChildControllerRecord& c = d.childControllers[0];
    EXPECT_EQ(c.type, u"TS Thing");
    EXPECT_EQ(c.moduleHandle, 42);
    ASSERT_EQ(c.pins.size(), 3u);
    EXPECT_EQ(c.pins[0].index, 0);
    EXPECT_EQ(c.pins[0].datatype, 3);
    EXPECT_EQ(c.pins[0].defaultText, "1.5");
    EXPECT_EQ(c.pins[1].index, 5);
    EXPECT_EQ(c.pins[1].datatype, 0);
    EXPECT_EQ(c.pins[2].index, 6);
    EXPECT_EQ(c.pins[2].defaultText, "x");
    // An empty ChildController still makes a record, with Handle defaulting to 0.
    EXPECT_EQ(d.childControllers[1].moduleHandle, 0);
}

TEST_F(ParameterDocumentTest, BrokenOrMissingDocumentGivesNothing)
{
    // Each gives empty lists, whether the text fails to parse or parses without a patch manager.
    for (const char* text : {"", "<Controller><PatchManager>", "<Controller/>", "not xml at all"})
    {
        const ParameterDocument d = readParameterDocument(text);
        EXPECT_TRUE(d.parameters.empty()) << text;
        EXPECT_TRUE(d.childControllers.empty()) << text;
    }
    // The patch manager is found by position, not by name.
    const ParameterDocument d = readParameterDocument(
        "<Controller><Anything><Parameters><Parameter Handle='1'/></Parameters></Anything>"
        "</Controller>");
    ASSERT_EQ(d.parameters.size(), 1u);
    EXPECT_EQ(d.parameters[0].handle, 1);
}

} // namespace
