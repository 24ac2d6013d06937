/*
 * Checks how a description text is read into a type. Each test wraps Plugin elements in a
 * PluginList, files them through RegisterDescriptionXml on a fresh registry, and then inspects the
 * filed Module_Info through its pin, parameter, patch-point and flag accessors. Together the cases
 * fix the reader's exact-match rules for attribute texts, how pin ids are numbered and
 * deduplicated, and which Plugin and section attributes set type and instance flags. They also fix
 * what a second reading of the same id keeps, replaces or adds.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "registry/module_factory.h"

namespace
{
// Files the "Plugin" elements of `plugins` through a description list and answers the type `id`.
Module_Info* describe(ModuleFactory& registry, const std::string& plugins, std::u16string_view id = u"T")
{
    // The caller's text goes between the root tags, so `plugins` holds only Plugin elements. A
    // text that fails to parse leaves the registry unchanged, and the lookup below then answers
    // null.
    const std::string text = "<?xml version=\"1.0\" ?><PluginList>" + plugins + "</PluginList>";
    registry.RegisterDescriptionXml(text.c_str());
    // Tests that file several types at once pass u"" here, ignore the answer and query each id
    // themselves.
    return registry.FindModuleInfo(id);
}

std::u16string pinName(const Module_Info::PinMap& pins, int32_t id)
{
    const auto found = pins.find(id);
    return found == pins.end() ? u"<none>" : found->second->Name();
}
} // namespace

TEST(DescriptionReader, AudioRateMultipliesNonEmptyDefaultsByTenInSinglePrecision)
{
    ModuleFactory registry;
    // Pin b checks that an empty default stays empty, c that an explicit float datatype is still
    // scaled, d that a pin without a rate keeps its text, e that the rate text is case-sensitive,
    // and f a negative value.
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        <Pin name="a" rate="audio" default="0.5" />
        <Pin name="b" rate="audio" default="" />
        <Pin name="c" datatype="float" rate="audio" default="0.1" />
        <Pin name="d" default="0.5" />
        <Pin name="e" datatype="int" rate="Audio" default="3" />
        <Pin name="f" rate="audio" default="-1.25" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    const auto& pins = type->DspPins();
    ASSERT_EQ(pins.size(), 6u);
    EXPECT_EQ(pins.at(0)->Datatype(), DT_VOLTS);
    // 0.5 times ten is 5, printed without a fractional part.
    EXPECT_EQ(pins.at(0)->DefaultText(), u"5");
    EXPECT_EQ(pins.at(1)->Datatype(), DT_VOLTS);
    EXPECT_EQ(pins.at(1)->DefaultText(), u"");
    EXPECT_EQ(pins.at(2)->DefaultText(), u"1"); // 0.1f x 10 in single precision prints as 1
    EXPECT_EQ(pins.at(3)->Datatype(), DT_FLOAT);
    EXPECT_EQ(pins.at(3)->DefaultText(), u"0.5");
    EXPECT_EQ(pins.at(4)->Datatype(), DT_INT); // only the exact text "audio" is a rate
    EXPECT_EQ(pins.at(4)->DefaultText(), u"3");
    // -1.25 times ten gives -12.5, which is exact in single precision.
    EXPECT_EQ(pins.at(5)->DefaultText(), u"-12.5");
}

TEST(DescriptionReader, PinsAreNumberedByPositionAfterTheLastIdAndAnewInEachGroup)
{
    ModuleFactory registry;
    // Expected numbering: p0 to p2 get 0 to 2, the explicit 10 resets the count so p11 gets 11;
    // inside the group g0 and g1 get 0 and 1, g12 is explicit and g13 follows it; p12 goes on from
    // p11 as 12.
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        <Pin name="p0" /><Pin name="p1" /><Pin name="p2" />
        <Pin id="10" name="p10" /><Pin name="p11" />
        <Group><Pin name="g0" /><Pin name="g1" /><Pin id="12" name="g12" /><Pin name="g13" /></Group>
        <Pin name="p12" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    const auto& pins = type->DspPins();
    // Seven survive: g0, g1 and p12 lose to the earlier pins that hold ids 0, 1 and 12.
    EXPECT_EQ(pins.size(), 7u);
    // The group starts again at 0 and collides with earlier ids: the first pin of each id stays.
    EXPECT_EQ(pinName(pins, 0), u"p0");
    EXPECT_EQ(pinName(pins, 1), u"p1");
    EXPECT_EQ(pinName(pins, 2), u"p2");
    EXPECT_EQ(pinName(pins, 10), u"p10");
    EXPECT_EQ(pinName(pins, 11), u"p11");
    EXPECT_EQ(pinName(pins, 12), u"g12");
    EXPECT_EQ(pinName(pins, 13), u"g13");
    // After the group the outer count goes on from p11: 12 is taken by the group's pin.
    EXPECT_EQ(pins.at(12)->PinId(), 12);
}

TEST(DescriptionReader, ThePinAfterTheLargestIdDoesNotOverflow)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        <Pin id="2147483647" name="last" /><Pin name="after" /><Pin id="99999999999" name="clamped" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(pinName(type->DspPins(), 2147483647), u"last");
    // Only the pin at the largest 32-bit id is filed; the pin after it and the pin whose id does
    // not fit in 32 bits add nothing to the list.
    EXPECT_EQ(type->DspPins().size(), 1u);
}

TEST(DescriptionReader, OnlyExactlyOutIsAnOutput)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        <Pin direction="out" /><Pin direction="Out" /><Pin direction="output" /><Pin direction="in" /><Pin />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    // Only the lowercase text "out" gives an output; "Out", "output", "in" and a missing attribute
    // all read as inputs.
    const int8_t expected[] = {DIR_OUT, DIR_IN, DIR_IN, DIR_IN, DIR_IN};
    // Pins without ids are numbered 0 to 4 in document order, so the loop index is also the pin
    // id.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(type->DspPinDescriptionById(i)->Direction(), expected[i]) << "pin " << i;
}

TEST(DescriptionReader, BooleanAttributesAreSetOnlyByExactlyTrue)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        <Pin private="true" autoRename="true" isFilename="true" linearInput="true" ignorePatchChange="true"
             autoDuplicate="true" isMinimised="true" isPolyphonic="true" autoConfigureParameter="true"
             noAutomation="true" redrawOnChange="true" isContainerIoPlug="true" isAdderInputPin="true" />
        <Pin private="True" isPolyphonic="1" isMinimised="yes" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    // Each of the thirteen attributes set to "true" contributes its own flag, and no other bit is
    // set.
    EXPECT_EQ(type->DspPinDescriptionById(0)->Flags(),
              PF_PRIVATE | PF_AUTO_RENAME | PF_FILENAME | PF_LINEAR_INPUT | PF_IGNORE_PATCH_CHANGE |
                  PF_AUTO_DUPLICATE | PF_MINIMISED | PF_POLYPHONIC | PF_AUTO_CONFIGURE_PARAMETER |
                  PF_NO_AUTOMATION | PF_REDRAW_ON_CHANGE | PF_CONTAINER_IO | PF_ADDER_INPUT);
    // "True", "1" and "yes" are not the exact text "true", so the second pin ends up with no flag
    // at all.
    EXPECT_EQ(type->DspPinDescriptionById(1)->Flags(), 0);
}

TEST(DescriptionReader, HostConnectBindsThePinToItsHostControl)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T">
      <Parameters><Parameter id="3" name="p3" /></Parameters>
      <Audio>
        <Pin name="pitch" hostConnect="Voice/Pitch" />
        <Pin name="wrong case" hostConnect="voice/pitch" />
        <Pin name="field" hostConnect="Polyphony" parameterField="1" />
        <Pin name="no field without binding" parameterField="1" />
        <Pin name="bound" parameterId="3" />
        <Pin name="undefined parameter" parameterId="4" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    const InterfaceObject* pitch = type->DspPinDescriptionById(0);
    EXPECT_EQ(pitch->Flags(), 0x200100);
    EXPECT_EQ(pitch->HostControlId(), HC_VOICE_PITCH);
    // A host-control pin is not tied to a parameter, so its parameter id stays -1.
    EXPECT_EQ(pitch->ParameterId(), -1);

    // The expected flag value is the same for a recognised and an unrecognised hostConnect text;
    // only the control id depends on the exact, case-sensitive match and is -1 otherwise.
    EXPECT_EQ(type->DspPinDescriptionById(1)->Flags(), 0x200100);
    EXPECT_EQ(type->DspPinDescriptionById(1)->HostControlId(), -1);

    EXPECT_EQ(type->DspPinDescriptionById(2)->HostControlId(), HC_POLYPHONY);
    EXPECT_EQ(type->DspPinDescriptionById(2)->ParameterField(), 1);
    // parameterField is taken only on a pin that also has hostConnect; without one it stays 0.
    EXPECT_EQ(type->DspPinDescriptionById(3)->ParameterField(), 0);

    const InterfaceObject* bound = type->DspPinDescriptionById(4);
    // A parameterId alone marks the pin as a private patch-parameter pin.
    EXPECT_EQ(bound->Flags(), PF_PATCH_PARAMETER | PF_PRIVATE);
    EXPECT_EQ(bound->ParameterId(), 3);
    EXPECT_TRUE(bound->IsParameterPin());
    // A parameter pin whose parameter is not defined is still added.
    ASSERT_NE(type->DspPinDescriptionById(5), nullptr);
    EXPECT_EQ(type->DspPinDescriptionById(5)->ParameterId(), 4);
}

TEST(DescriptionReader, GuiAndControllerPinsAreGuiSidePins)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T">
      <Audio><Pin name="dsp" /></Audio>
      <GUI><Pin name="gui" datatype="bool" /></GUI>
      <Controller><Pin name="ctl" datatype="int" /></Controller>
    </Plugin>)");
    ASSERT_NE(type, nullptr);
    // The Audio pin carries no PF_GUI, while the GUI and Controller pins carry only PF_GUI, since
    // no other flag attribute is given.
    EXPECT_EQ(type->DspPinDescriptionById(0)->Flags() & PF_GUI, 0);
    EXPECT_EQ(type->PinDescriptionAt(0)->Flags(), PF_GUI);
    EXPECT_EQ(type->PinDescriptionAt(0)->Datatype(), DT_BOOL);
    // PinDescriptionAt walks only the GUI section. The controller pin, also id 0, is kept in its
    // own list and is no second entry here.
    EXPECT_EQ(type->PinDescriptionAt(1), nullptr);
    EXPECT_EQ(type->ControllerPins().at(0)->Flags(), PF_GUI);
    // Pins in both an Audio and a GUI section give a type with both parts.
    EXPECT_TRUE(type->HasGuiPart());
    EXPECT_TRUE(type->HasDspPart());
}

TEST(DescriptionReader, SectionAttributesShapeTheTypeFlags)
{
    ModuleFactory registry;
    // Several types go into one text, so describe gets an empty id and its answer is ignored.
    describe(registry, R"(
      <Plugin id="panel"><GUI graphicsApi="VexaGui" /></Plugin>
      <Plugin id="hidden on panel"><GUI DisplayOnPanel="false" graphicsApi="VexaGui" /></Plugin>
      <Plugin id="not false"><GUI DisplayOnPanel="FALSE" graphicsApi="VexaGui" /></Plugin>
      <Plugin id="hidden on structure"><GUI DisplayOnStructure="false" graphicsApi="VexaGui" /></Plugin>
      <Plugin id="audio keeps structure"><Audio /><GUI DisplayOnStructure="false" graphicsApi="VexaGui" /></Plugin>
      <Plugin id="latency"><Audio latency="64" /></Plugin>
      <Plugin id="bad latency"><Audio latency="x" /></Plugin>)",
             u"");
    const auto flags = [&](std::u16string_view id) { return registry.FindModuleInfo(id)->TypeFlags(); };
    EXPECT_EQ(flags(u"panel"), 0x180);
    // DisplayOnPanel="false" removes the 0x80 bit that the plain GUI type has, and only the exact
    // lowercase text does so.
    EXPECT_EQ(flags(u"hidden on panel"), 0x100);
    EXPECT_EQ(flags(u"not false"), 0x180);
    // DisplayOnStructure="false" removes 0x100 instead, unless the type also has an Audio section,
    // which keeps it.
    EXPECT_EQ(flags(u"hidden on structure"), 0x80);
    EXPECT_EQ(flags(u"audio keeps structure"), 0x180);
    EXPECT_EQ(registry.FindModuleInfo(u"latency")->Latency(), 64);
    // A latency text that is not a number reads as 0.
    EXPECT_EQ(registry.FindModuleInfo(u"bad latency")->Latency(), 0);
}

TEST(DescriptionReader, PluginAttributesGiveIdentityAndSdkFlags)
{
    ModuleFactory registry;
    describe(registry, R"(
      <Plugin name="no id" />
      <Plugin id="unnamed" category="Cat" helpUrl="http://help" />
      <Plugin id="source" polyphonicSource="true" AlwaysExport="true" />
      <Plugin id="sdk" cloned="true" polyphonicAggregator="true" polyphonic="true" voiceMonitorIgnore="true"
              simdOverwritesBufferEnd="true" />
      <Plugin id="api" graphicsApi="HWND"><GUI graphicsApi="composited" /></Plugin>
      <Plugin id="api from plugin" graphicsApi="VSTGUI"><GUI graphicsApi="" /></Plugin>
      <Plugin id="none" graphicsApi="none" />
      <Plugin id="wpf" graphicsApi="WPF-internal" />
      <Plugin id="other" graphicsApi="Direct2D" />)",
             u"");
    const Module_Info* blank = registry.FindModuleInfo(u"<!!!BLANK-ID!!!>");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->Name(), u"no id");

    const Module_Info* unnamed = registry.FindModuleInfo(u"unnamed");
    // Without a name attribute, the name falls back to the id.
    EXPECT_EQ(unnamed->Name(), u"unnamed");
    EXPECT_EQ(unnamed->Category(), u"Cat");
    EXPECT_EQ(unnamed->HelpUrl(), u"http://help");
    EXPECT_EQ(unnamed->ApiGeneration(), 2);
    EXPECT_EQ(unnamed->TypeFlags(), 0x2100); // every SDK type: 0x100; no graphics API: 0x2000

    const auto* source = dynamic_cast<const Module_Info3_base*>(registry.FindModuleInfo(u"source"));
    // polyphonicSource and AlwaysExport set bits in both the type flags and the instance flags;
    // these two values fix both sets.
    EXPECT_EQ(source->TypeFlags(), 0x2002160);
    EXPECT_EQ(source->InstanceFlags(), 0x24);

    const auto* sdk = dynamic_cast<const Module_Info3_base*>(registry.FindModuleInfo(u"sdk"));
    // The expected instance flags are the OR of the parts contributed by the five attributes.
    EXPECT_EQ(sdk->InstanceFlags(), 0x4100000 | 0x40 | 0x4 | 0x2 | 0x800);

    struct Api
    {
        const char16_t* id;
        int32_t code;
        bool noGuiDrawn;
    };
    // A graphicsApi on the GUI element wins over the one on the Plugin, and an empty GUI value
    // falls back to the Plugin's. Some texts also mark the type as drawing no GUI; an unrecognised
    // text gives code 0 without that mark.
    for (const Api& api : {Api{u"api", 2, false}, Api{u"api from plugin", 5, false}, Api{u"none", 0, true},
                           Api{u"wpf", 4, true}, Api{u"other", 0, false}})
    {
        const Module_Info* type = registry.FindModuleInfo(api.id);
        // The first three code units of the id, narrowed to char, label a failing check; every id
        // here is ASCII and at least three long.
        EXPECT_EQ(type->GraphicsApi(), api.code) << std::string(api.id, api.id + 3);
        EXPECT_EQ((type->TypeFlags() & MTF_NO_GUI_DRAWN) != 0, api.noGuiDrawn);
    }
}

TEST(DescriptionReader, ParametersReadTheirAttributesAndKeepTheFirstOfAnId)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Parameters>
        <Parameter id="1" name="gain" datatype="float" default="0.5" metadata="range" automation="Voice/Pitch"
                   private="true" ignorePatchChange="true" isFilename="true" isPolyphonic="true"
                   isPolyphonicGate="true" />
        <Parameter id="2" datatype="nonsense" automation="nonsense" persistant="false" />
        <Parameter id="1" name="second" />
        <Parameter name="no id" datatype="enum" />
      </Parameters></Plugin>)");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->HasParameters());
    const auto& parameters = type->Parameters();
    // Three parameters remain: the repeated id 1 is dropped so "gain" stays, and the parameter
    // without an id is filed under 0.
    ASSERT_EQ(parameters.size(), 3u);
    const ParameterDescription& gain = *parameters.at(1);
    EXPECT_EQ(gain.name, u"gain");
    EXPECT_EQ(gain.datatype, DT_FLOAT);
    EXPECT_EQ(gain.defaultText, u"0.5");
    EXPECT_EQ(gain.metadata, u"range");
    EXPECT_EQ(gain.automation, 19);
    EXPECT_EQ(gain.flags, 0x1000000 | 0x20000 | 0x2 | 0x10 | 0x400000 | 0x800000);

    const ParameterDescription& odd = *parameters.at(2);
    // Unlike a pin's, an unknown parameter datatype reads as 0. An unknown automation text reads
    // as 0xFF000000, and persistant="false" leaves no flag set.
    EXPECT_EQ(odd.datatype, 0);
    EXPECT_EQ(odd.automation, static_cast<int32_t>(0xFF000000u));
    EXPECT_EQ(odd.flags, 0);
    EXPECT_EQ(parameters.at(0)->name, u"no id");
}

TEST(DescriptionReader, PatchPointsReadCenterAsTwoNumbersSeparatedByAComma)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><PatchPoints>
        <PatchPoint pinId="2" center="10,12" radius="5" />
        <PatchPoint center="10" radius="7" />
        <PatchPoint pinId="1" center=" 3 , 4" />
      </PatchPoints></Plugin>)");
    ASSERT_NE(type, nullptr);
    const auto& points = type->PatchPoints();
    // Every PatchPoint is kept, even one without a pinId or a readable center.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].pinId, 2);
    EXPECT_EQ(points[0].centerX, 10);
    EXPECT_EQ(points[0].centerY, 12);
    EXPECT_EQ(points[0].radius, 5);
    EXPECT_EQ(points[1].pinId, 0);
    // A center without a comma is not read at all: both coordinates stay 0, while the radius is
    // still taken.
    EXPECT_EQ(points[1].centerX, 0);
    EXPECT_EQ(points[1].centerY, 0);
    EXPECT_EQ(points[1].radius, 7);
    // Spaces around each number and around the comma are accepted.
    EXPECT_EQ(points[2].centerX, 3);
    EXPECT_EQ(points[2].centerY, 4);
    EXPECT_EQ(points[2].radius, 0);
}

TEST(DescriptionReader, ASecondReadingReplacesIdentityAccumulatesFlagsAndKeepsSections)
{
    ModuleFactory registry;
    describe(registry, R"(<Plugin id="T" name="first" category="A">
        <Audio latency="5"><Pin name="a" /></Audio>
        <GUI><Pin name="g" /></GUI>
        <Controller><Pin name="c0" /></Controller>
        <PatchPoints><PatchPoint pinId="0" /></PatchPoints>
      </Plugin>)");
    // The second reading names the same id, so it is read into the type the first reading filed.
    const Module_Info* type = describe(registry, R"(<Plugin id="T" name="second" polyphonicSource="true">
        <Audio latency="9"><Pin name="b" /><Pin name="b1" /></Audio>
        <GUI><Pin name="h" /><Pin name="h1" /></GUI>
        <Controller><Pin name="c0 again" /><Pin name="c1" /></Controller>
        <PatchPoints><PatchPoint pinId="1" /></PatchPoints>
      </Plugin>)");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Name(), u"second");
    // Category is replaced as well: the second entry has none, so it becomes empty.
    EXPECT_EQ(type->Category(), u"");
    EXPECT_EQ(type->TypeFlags() & 0x60, 0x60);
    // Latency, DSP pins and GUI pins stay as the first reading left them, while the flags from
    // polyphonicSource are added to the earlier ones.
    EXPECT_EQ(type->Latency(), 5);
    EXPECT_EQ(type->DspPins().size(), 1u);
    EXPECT_EQ(type->GuiPins().size(), 1u);
    // Controller pins are merged by id: "c0 again" loses to the earlier c0 at id 0, and c1 is
    // added.
    ASSERT_EQ(type->ControllerPins().size(), 2u);
    EXPECT_EQ(type->ControllerPins().at(0)->Name(), u"c0");
    // Patch points accumulate, one from each reading.
    EXPECT_EQ(type->PatchPoints().size(), 2u);
}

TEST(DescriptionReader, CharacterDataAndCommentsBetweenPinsAreSkipped)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        text before <Pin name="a" /> <!-- a comment --> more text <Pin name="b" /><Other /><Pin name="c" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    // Text, comments and the unknown Other element take no pin number, so the three pins get 0, 1
    // and 2.
    EXPECT_EQ(pinName(type->DspPins(), 0), u"a");
    EXPECT_EQ(pinName(type->DspPins(), 1), u"b");
    EXPECT_EQ(pinName(type->DspPins(), 2), u"c");
}

TEST(DescriptionReader, AnUnknownPinDatatypeReadsAsFloat)
{
    ModuleFactory registry;
    const Module_Info* type = describe(registry, R"(<Plugin id="T"><Audio>
        <Pin datatype="Float" /><Pin datatype="class:Thing" /><Pin datatype="string" />
      </Audio></Plugin>)");
    ASSERT_NE(type, nullptr);
    // Datatype texts are case-sensitive: "Float" is unknown and falls back to float, while
    // "class:Thing" reads as DT_CLASS.
    EXPECT_EQ(type->DspPinDescriptionById(0)->Datatype(), DT_FLOAT);
    EXPECT_EQ(type->DspPinDescriptionById(1)->Datatype(), DT_CLASS);
    EXPECT_EQ(type->DspPinDescriptionById(2)->Datatype(), DT_TEXT);
}

TEST(DescriptionReader, ADescriptionThatDoesNotParseRegistersNothing)
{
    ModuleFactory registry;
    // The Plugin element is never closed, so the text fails to parse.
    registry.RegisterDescriptionXml("<PluginList><Plugin id=\"T\"></PluginList>");
    // This text parses, but its root is not PluginList, so its Plugin is not filed.
    registry.RegisterDescriptionXml("<Other><Plugin id=\"U\" /></Other>");
    EXPECT_TRUE(registry.Descriptions().empty());
}
