// Preset values held apart from the parameters: a capture whose values outgrow their room grows and
// tries again, capture and apply allocate nothing, and values and changes since an earlier capture
// carry over to another manager's parameters of the same handles.

#include "engine/parameters/preset_values.h"

#include "engine/util/packed_xml.h"
#include "parameter_registry.h"

#include "engine/core/testing/allocation_counter.h"
#include "testing/parameter_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class PresetValuesTest : public ParameterFixture
{
protected:
    // handle3Type: another type under handle 3, as a changed document may have.
    void AddParameters(DspPatchManager& into, int32_t handle3Type = parameter_type::kInt)
    {
        auto add = [&](int32_t type, const char* xml)
        {
            TiXmlDocument document;
            document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
            const PackedXml packed(document);
            into.CreateParameterByTypeId(type)->SetupFromXml(*packed.RootElement());
        };
        add(parameter_type::kFloat, R"(<Parameter Handle="1"><patch-list>0.5</patch-list></Parameter>)");
        add(parameter_type::kText, R"(<Parameter Handle="2"><patch-list>short</patch-list></Parameter>)");
        add(handle3Type, R"(<Parameter Handle="3" MIDI="33554439"><patch-list>3</patch-list></Parameter>)");
    }

    // A second manager, as another master built from the same document (or, by handle3Type, from
    // a changed one) has.
    DspPatchManager& Other(int32_t handle3Type = parameter_type::kInt)
    {
        otherContainer_.audioMaster = &master;
        otherContainer_.patchManager = &other_;
        AddParameters(other_, handle3Type);
        return other_;
    }

    static std::string Text(DspPatchManager& of, int32_t handle)
    {
        return of.FindParameterByHandle(handle)->GetValueText(0, 0);
    }

    static float FloatOf(DspPatchManager& of, int32_t handle)
    {
        float value = 0;
        std::memcpy(&value, of.FindParameterByHandle(handle)->Storage(0)->Get(0).data, sizeof value);
        return value;
    }

    static std::string Xml(PresetValues& values)
    {
        std::string text;
        values.WriteXml(text);
        return text;
    }

private:
    FakeParameterContainer otherContainer_;
    DspPatchManager other_{&otherContainer_};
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
    DspPatchManager& other = Other();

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

TEST_F(PresetValuesTest, ACarryGivesAnotherManagerEveryValueWholeAndKeepsTheSlotsForLaterChanges)
{
    AddParameters(manager);
    DspPatchManager& other = Other(parameter_type::kFloat);

    const float third = 1.0f / 3.0f; // no six-digit text keeps it
    manager.FindParameterByHandle(1)->SetNormalized(third);
    const float sent = FloatOf(manager, 1);
    manager.FindParameterByHandle(2)->SetValueFromText("a text longer than the first one", 0, 0);
    manager.FindParameterByHandle(3)->SetValueFromText("9", 0, 0);
    manager.FindParameterByHandle(3)->SetControllerId(33554441, false);

    PresetValues before;
    ASSERT_TRUE(before.Prepare(&manager, true));
    ASSERT_TRUE(before.Capture());
    before.CarryTo(&other);
    EXPECT_EQ(FloatOf(other, 1), sent);
    EXPECT_EQ(Text(other, 2), "a text longer than the first one");
    EXPECT_EQ(Text(other, 3), "9"); // an int's value, read by the float as a preset would be
    EXPECT_EQ(other.FindParameterByHandle(3)->controllerId, 33554441);

    // The carried slots still hold what was captured, so later changes are found against them.
    PresetValues after;
    after.PrepareLike(before);
    after.PairWith(&other);
    manager.FindParameterByHandle(2)->SetValueFromText("changed", 0, 0);
    ASSERT_TRUE(after.Capture());
    after.ApplyChangesSince(before);
    EXPECT_EQ(Text(other, 2), "changed");
    EXPECT_NE(Xml(before).find("a text longer than the first one"), std::string::npos);
}
} // namespace

// The one check every road takes before a text may stand for a state: it holds a preset element
// ("Preset", or the older "Parameters"), whatever parameters it names.
TEST(PresetTextCheck, OnlyATextWithAPresetRootIsAPresetText)
{
    const struct
    {
        const char* text;
        bool preset;
    } cases[] = {
        {R"(<?xml version="1.0" ?><Preset pluginId="1"><Param id="1" val="0.2"/></Preset>)", true},
        {"<Preset/>", true},
        {R"(<Parameters><Param id="1" val="0.2"/></Parameters>)", true},
        {"<Other/>", false},
        {R"(<Other><Param id="1" val="0.2"/></Other>)", false},
        {R"(<Foo><Preset/></Foo>)", false},
        {"garbage", false},
        {"<Preset><Param", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetValues::IsPresetText(c.text), c.preset) << c.text;
}
