// Preset values held apart from the parameters: a capture whose values outgrow their room grows and
// tries again, capture and apply allocate nothing, and changes since an earlier capture carry over
// to another manager's parameters of the same handles.

#include "engine/parameters/preset_values.h"

#include "parameter_registry.h"

#include "engine/core/testing/allocation_counter.h"
#include "testing/parameter_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class PresetValuesTest : public ParameterFixture
{
protected:
    void AddParameters(DspPatchManager& into)
    {
        auto add = [&](int32_t type, const char* xml)
        {
            TiXmlDocument document;
            document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
            into.CreateParameterByTypeId(type)->SetupFromXml(*document.FirstChildElement());
        };
        add(parameter_type::kFloat, R"(<Parameter Handle="1"><patch-list>0.5</patch-list></Parameter>)");
        add(parameter_type::kText, R"(<Parameter Handle="2"><patch-list>short</patch-list></Parameter>)");
        add(parameter_type::kInt,
            R"(<Parameter Handle="3" MIDI="33554439"><patch-list>3</patch-list></Parameter>)");
    }

    static std::string Text(DspPatchManager& of, int32_t handle)
    {
        return of.FindParameterByHandle(handle)->GetValueText(0, 0);
    }

    static std::string Xml(PresetValues& values)
    {
        std::string text;
        values.WriteXml(text);
        return text;
    }
};

TEST_F(PresetValuesTest, ACaptureThatOutgrowsItsRoomGrowsAndTriesAgain)
{
    AddParameters(manager);
    PresetValues values;
    ASSERT_TRUE(values.Prepare(&manager, false));
    const std::string longText(1000, 'x');
    manager.FindParameterByHandle(2)->SetValueFromText(longText, 0, 0);
    manager.FindParameterByHandle(2)->sysex = std::u16string(200, u'F');
    EXPECT_FALSE(values.Capture());
    values.Grow();
    EXPECT_TRUE(values.Capture());
    std::string expected;
    manager.GetPresetXml(expected, false);
    EXPECT_EQ(Xml(values), expected);
    EXPECT_NE(expected.find(longText), std::string::npos);
}

TEST_F(PresetValuesTest, CaptureAndApplyAllocateNothing)
{
    AddParameters(manager);
    PresetValues captured;
    ASSERT_TRUE(captured.Prepare(&manager, false));
    PresetValues restored;
    ASSERT_TRUE(restored.ReadXml(&manager, "<Preset pluginId=\"1\"><Param id=\"1\" val=\"0.25\"/>"
                                           "<Param id=\"2\" val=\"a much longer text than before\"/>"
                                           "<Param id=\"3\" val=\"9\" MIDI=\"33554440\" MIDI_SYSEX=\"F0\"/>"
                                           "</Preset>"));
    startCountingAllocations();
    const bool complete = captured.Capture();
    restored.Apply();
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(Text(manager, 1), "0.25");
    EXPECT_EQ(Text(manager, 2), "a much longer text than before");
    EXPECT_EQ(Text(manager, 3), "9");
    EXPECT_EQ(manager.FindParameterByHandle(3)->controllerId, 33554440);
    EXPECT_EQ(manager.FindParameterByHandle(3)->sysex, u"F0");
    EXPECT_NE(Xml(captured).find("val=\"short\""), std::string::npos); // captured before the restore
}

TEST_F(PresetValuesTest, ChangesSinceAnEarlierCaptureCarryOverByHandle)
{
    AddParameters(manager);
    FakeParameterContainer otherContainer;
    DspPatchManager other{&otherContainer};
    otherContainer.audioMaster = &master;
    otherContainer.patchManager = &other;
    AddParameters(other);

    PresetValues before;
    ASSERT_TRUE(before.Prepare(&manager, true));
    ASSERT_TRUE(before.Capture());
    PresetValues after;
    after.PrepareLike(before);
    after.PairWith(&other);
    // The new manager starts from a state of its own; only what changed since `before` is carried.
    other.FindParameterByHandle(1)->SetValueFromText("0.75", 0, 0);
    manager.FindParameterByHandle(2)->SetValueFromText("changed", 0, 0);
    manager.FindParameterByHandle(3)->SetControllerId(33554441, false);

    startCountingAllocations();
    ASSERT_TRUE(after.Capture());
    after.ApplyChangesSince(before);
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_EQ(Text(other, 1), "0.75");
    EXPECT_EQ(Text(other, 2), "changed");
    EXPECT_EQ(other.FindParameterByHandle(3)->controllerId, 33554441);
}
} // namespace
