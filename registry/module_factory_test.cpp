/*
 * Tests ModuleFactory's filing rules, each on its own registry so that the process-wide one is
 * never touched. The cases cover refused and duplicate ids, exact code-unit id matching, SDK
 * create routines per subtype and their refusal for classic types, and static records merged into
 * one type. They also cover pin lookups by position and by id, find-or-add, and the order in which
 * a registry frees what it keeps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/util/datatypes.h"
#include "registry/module_factory.h"
#include "registry/testing/test_sdk_object.h"

namespace
{
std::unique_ptr<Module_Info> classicType(const char16_t* id)
{
    // A classic description with flags 0x100 and no create routines, enough to occupy an id.
    return std::make_unique<Module_Info>(id, 0, 0, nullptr, nullptr, 0x100);
}
} // namespace

TEST(ModuleFactory, AnEmptyIdIsRefused)
{
    ModuleFactory registry;
    EXPECT_FALSE(registry.RegisterModule(classicType(u"")));
    // A text that is no description yields an empty id, so it is refused like the explicit empty
    // id.
    EXPECT_FALSE(registry.RegisterModule(std::make_unique<Module_Info>(nullptr, "not a description")));
    EXPECT_TRUE(registry.Descriptions().empty());
}

TEST(ModuleFactory, ADuplicateIdKeepsTheFirstDescriptionAndStillAnswersTrue)
{
    ModuleFactory registry;
    EXPECT_TRUE(
        registry.RegisterModule(std::make_unique<Module_Info>(u"X", u"first", u"", nullptr, nullptr, 0)));
    EXPECT_TRUE(
        registry.RegisterModule(std::make_unique<Module_Info>(u"X", u"second", u"", nullptr, nullptr, 8)));
    ASSERT_EQ(registry.Descriptions().size(), 1u);
    EXPECT_EQ(registry.FindModuleInfo(u"X")->Name(), u"first");
    // The second description's flags 8 are not seen: the first one stays, and its flag argument of
    // 0 still reads back as MTF_OWN_PIN_LIST.
    EXPECT_EQ(registry.FindModuleInfo(u"X")->TypeFlags(), MTF_OWN_PIN_LIST);
}

TEST(ModuleFactory, IdsCompareByExactCodeUnits)
{
    ModuleFactory registry;
    registry.RegisterModule(classicType(u"ADSR"));
    EXPECT_NE(registry.FindModuleInfo(u"ADSR"), nullptr);
    EXPECT_EQ(registry.FindModuleInfo(u"adsr"), nullptr);
    EXPECT_EQ(registry.FindModuleInfo(u"ADSR "), nullptr);
    EXPECT_EQ(registry.FindModuleInfo(u""), nullptr);
}

TEST(ModuleFactory, TheFirstRoutineOfASubtypeStays)
{
    ModuleFactory registry;
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"T", &makeTestSdkObject<vexa::MP_SUBTYPE_DSP>);
    // A second DSP routine for the same id is ignored; madeTag tells which routine made the
    // object.
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"T", &makeTestSdkObject<99>);
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_GUI, u"T", &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>);
    EXPECT_EQ(madeTag(registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"T")), vexa::MP_SUBTYPE_DSP);
    EXPECT_EQ(madeTag(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"T")), vexa::MP_SUBTYPE_GUI);
}

TEST(ModuleFactory, ARoutineForAClassicTypeIsRefused)
{
    ModuleFactory registry;
    registry.RegisterModule(classicType(u"ADSR"));
    const Module_Info* adsr = registry.FindModuleInfo(u"ADSR");
    EXPECT_EQ(
        registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"ADSR", &makeTestSdkObject<vexa::MP_SUBTYPE_DSP>),
        -1);
    EXPECT_EQ(registry.FindModuleInfo(u"ADSR"), adsr);
    // The refused routine does not turn the classic description into an SDK one, so creating
    // through it answers null.
    EXPECT_EQ(dynamic_cast<const Module_Info3_base*>(adsr), nullptr);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"ADSR"), nullptr);
}

TEST(ModuleFactory, AStaticRecordGivesNumberedPinsAndParametersFromParameterRows)
{
    static const StaticPinRecord pins[] = {
        {u"In", DIR_IN, DT_VOLTS, nullptr, nullptr, 0, nullptr},
        {u"Gain", DIR_IN, DT_ENUM, u"2", u"a,b,c", PF_PATCH_PARAMETER | PF_IGNORE_PATCH_CHANGE | PF_PRIVATE,
         u"{FT_ENUM_LIST}"},
        {u"Out", DIR_OUT, DT_VOLTS, nullptr, nullptr, 0, nullptr},
    };
    // The second record names the same type with one pin and other flags. Its flags are added, but
    // the pin list stays at three.
    static const StaticModuleRecord record{"Recorded", 1, 2, nullptr, 0x40, pins, 3};
    static const StaticModuleRecord more{"Recorded", 1, 2, nullptr, 0x8, pins, 1};

    ModuleFactory registry;
    EXPECT_TRUE(registry.RegisterStaticModule(record));
    EXPECT_TRUE(registry.RegisterStaticModule(more));
    const Module_Info* type = registry.FindModuleInfo(u"Recorded");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->TypeFlags(), 0x148); // both records' flags, and 0x100
    EXPECT_TRUE(type->HasDspPart());
    ASSERT_EQ(type->DspPins().size(), 3u);
    EXPECT_EQ(type->DspPinDescriptionAt(2)->Name(), u"Out");
    EXPECT_EQ(type->DspPinDescriptionAt(2)->PinId(), 2);
    // The Gain pin, flagged PF_PATCH_PARAMETER, is tied to parameter 0, the first parameter row;
    // its field is read from the record's last column.
    EXPECT_EQ(type->DspPinDescriptionById(1)->ParameterId(), 0);
    EXPECT_EQ(type->DspPinDescriptionById(1)->ParameterField(), 7);

    ASSERT_EQ(type->Parameters().size(), 1u);
    const ParameterDescription& gain = *type->Parameters().at(0);
    EXPECT_EQ(gain.name, u"Gain");
    // From the pin's flags, PF_IGNORE_PATCH_CHANGE carries over and PDF_PERSISTENT is added, while
    // PF_PRIVATE and PF_PATCH_PARAMETER have no parameter flag here.
    EXPECT_EQ(gain.flags, PDF_PERSISTENT | PDF_IGNORE_PATCH_CHANGE);
    EXPECT_EQ(gain.datatype, DT_ENUM);
    EXPECT_EQ(gain.defaultText, u"2");
    EXPECT_EQ(gain.metadata, u"a,b,c");
}

TEST(ModuleFactory, PinLookupsWalkThePinsInIdOrder)
{
    ModuleFactory registry;
    registry.RegisterDescriptionXml(R"(<PluginList><Plugin id="T">
        <Audio><Pin id="7" name="seven" /><Pin id="2" name="two" /></Audio>
        <GUI><Pin id="5" name="five" /><Pin id="1" name="one" /></GUI></Plugin></PluginList>)");
    const Module_Info* type = registry.FindModuleInfo(u"T");
    ASSERT_NE(type, nullptr);
    // Positions follow ascending pin id, not document order, and the GUI section has its own list
    // and positions.
    EXPECT_EQ(type->DspPinDescriptionAt(0)->Name(), u"two");
    EXPECT_EQ(type->DspPinDescriptionAt(1)->Name(), u"seven");
    // An index past the end or a negative index answers null, as does an id that was never filed.
    EXPECT_EQ(type->DspPinDescriptionAt(2), nullptr);
    EXPECT_EQ(type->DspPinDescriptionAt(-1), nullptr);
    EXPECT_EQ(type->DspPinDescriptionById(7)->Name(), u"seven");
    EXPECT_EQ(type->DspPinDescriptionById(3), nullptr);
    EXPECT_EQ(type->PinDescriptionAt(0)->Name(), u"one");
    EXPECT_EQ(type->PinDescriptionAt(1)->Name(), u"five");
}

TEST(ModuleFactory, FindOrAddFilesAnEmptyClassicDescription)
{
    ModuleFactory registry;
    Module_Info* added = registry.FindOrAddModuleInfo(u"New");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Id(), u"New");
    // A find-or-add description starts with no flags at all, unlike one built by the classic
    // constructor.
    EXPECT_EQ(added->TypeFlags(), 0);
    EXPECT_FALSE(added->HasDspPart());
    EXPECT_EQ(registry.FindOrAddModuleInfo(u"New"), added);
    EXPECT_EQ(registry.FindModuleInfo(u"New"), added);
}

TEST(ModuleFactory, ObjectsKeptUntilExitOutliveTheDescriptions)
{
    struct Kept : ExitOwnedObject
    {
        explicit Kept(int& deleted) : deleted(deleted) {}
        ~Kept() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    {
        ModuleFactory registry;
        registry.KeepUntilExit(std::make_unique<Kept>(deleted));
        registry.KeepUntilExit(std::make_unique<Kept>(deleted));
        EXPECT_EQ(deleted, 0);
    }
    // Both kept objects are deleted when the registry leaves scope, after its descriptions.
    EXPECT_EQ(deleted, 2);
}
