/*
 * Tests the rules `ModuleFactory` keeps when module types are registered and looked up. It refuses
 * empty ids, keeps the first entry for a repeated id, and matches ids exactly. It merges flags
 * from the classic and static forms, and gives the same type whichever comes first of SDK routine
 * and description. It also orders pins by id, takes classic pins from a short-lived prototype, and
 * deletes kept objects only when the registry goes. The helpers make `TestSdkObject`s tagged with
 * the subtype they were made for, and `madeTag` reads and releases them, so `TestSdkObject::alive`
 * can show that none leaked. Each test builds its own registry, so no registry state carries
 * between tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/util/datatypes.h"
#include "modules/builtin/builtin_descriptions.h"
#include "modules/registry/module_factory.h"
#include "engine/core/testing/prototype_test_modules.h"
#include "modules/registry/testing/test_sdk_object.h"

namespace
{
vexa::IMpUnknown* makeGui()
{
    return new TestSdkObject(vexa::MP_SUBTYPE_GUI);
}
vexa::IMpUnknown* makeDsp()
{
    return new TestSdkObject(vexa::MP_SUBTYPE_DSP);
}
vexa::IMpUnknown* makeOther()
{
    // Tag 99 is no subtype, so a result of 99 shows that this routine was picked instead of
    // `makeDsp`.
    return new TestSdkObject(99);
}

// The subtype tag of an object made by the routines above; -1 for none. Releases the object.
std::int32_t madeTag(vexa::IMpUnknown* object)
{
    if (!object)
        return -1;
    // The cast holds only for objects made by the routines above, which are all `TestSdkObject`s.
    const std::int32_t tag = static_cast<TestSdkObject*>(object)->tag;
    object->release();
    return tag;
}

std::unique_ptr<Module_Info> classicType(const char16_t* id)
{
    // Flags 0x100, with no create routine; registration adds `MTF_OWN_PIN_LIST`, as the tests
    // below show.
    return std::make_unique<Module_Info>(id, 0, 0, nullptr, nullptr, 0x100);
}
} // namespace

TEST(ModuleFactory, AnEmptyIdIsRefused)
{
    ModuleFactory registry;
    EXPECT_FALSE(registry.RegisterModule(classicType(u"")));
    // A description text that cannot be read for an id is refused in the same way, and neither
    // call leaves an entry.
    EXPECT_FALSE(registry.RegisterModule(std::make_unique<Module_Info>(nullptr, "not a description")));
    EXPECT_TRUE(registry.Descriptions().empty());
}

TEST(ModuleFactory, ADuplicateIdKeepsTheFirstDescriptionAndStillAnswersTrue)
{
    ModuleFactory registry;
    // Both calls answer true, yet only the first entry is kept: its flags 0 become 0x1000
    // (`MTF_OWN_PIN_LIST`), and the second entry's 8 is not merged in.
    EXPECT_TRUE(
        registry.RegisterModule(std::make_unique<Module_Info>(u"X", u"first", u"", nullptr, nullptr, 0)));
    EXPECT_TRUE(
        registry.RegisterModule(std::make_unique<Module_Info>(u"X", u"second", u"", nullptr, nullptr, 8)));
    ASSERT_EQ(registry.Descriptions().size(), 1u);
    EXPECT_EQ(registry.FindModuleInfo(u"X")->Name(), u"first");
    EXPECT_EQ(registry.FindModuleInfo(u"X")->TypeFlags(), MTF_OWN_PIN_LIST);
}

TEST(ModuleFactory, IdsCompareByExactCodeUnits)
{
    ModuleFactory registry;
    // Lookup is by exact code units, so case, trailing spaces and the empty id all miss.
    registry.RegisterModule(classicType(u"ADSR"));
    EXPECT_NE(registry.FindModuleInfo(u"ADSR"), nullptr);
    EXPECT_EQ(registry.FindModuleInfo(u"adsr"), nullptr);
    EXPECT_EQ(registry.FindModuleInfo(u"ADSR "), nullptr);
    EXPECT_EQ(registry.FindModuleInfo(u""), nullptr);
}

TEST(ModuleFactory, ClassicFormsAddOwnPinListAndNameDefaultsToId)
{
    ModuleFactory registry;
    registry.RegisterModule(std::make_unique<Module_Info>(u"Feedback Delay", u"Feedback - Volts",
                                                          u"Special/Feedback", nullptr, nullptr, 0x20100));
    registry.RegisterModule(classicType(u"Numeric"));
    const Module_Info* named = registry.FindModuleInfo(u"Feedback Delay");
    // 0x20100 given at registration, with `MTF_OWN_PIN_LIST` 0x1000 added, gives 0x21100.
    EXPECT_EQ(named->TypeFlags(), 0x21100);
    EXPECT_EQ(named->Name(), u"Feedback - Volts");
    EXPECT_EQ(named->Category(), u"Special/Feedback");
    EXPECT_TRUE(named->HasDspPart());
    // Classic types report the runtime's own file name and API generation 0, and are not part of a
    // module pack.
    EXPECT_EQ(named->FileName(), u"Tessorin.exe");
    EXPECT_EQ(named->ApiGeneration(), 0);
    EXPECT_FALSE(named->IsInModulePack());
    EXPECT_EQ(registry.FindModuleInfo(u"Numeric")->Name(), u"Numeric");
    // A classic type without create routine makes no module.
    EXPECT_EQ(registry.FindModuleInfo(u"Numeric")->CreateModule(), nullptr);
}

TEST(ModuleFactory, RoutineAndDescriptionGiveTheSameTypeInEitherOrder)
{
    ModuleFactory routineFirst;
    // A return of 0 means the routine was accepted; here no description for the id exists yet.
    EXPECT_EQ(routineFirst.RegisterSdkFactory(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier", &makeGui),
              0);
    routineFirst.RegisterDescriptionXml(patchPointsDescription);

    ModuleFactory descriptionFirst;
    descriptionFirst.RegisterDescriptionXml(patchPointsDescription);
    EXPECT_EQ(
        descriptionFirst.RegisterSdkFactory(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier", &makeGui),
        0);

    // Both orders must end in one `Module_Info3_internal` with flags 0x2180, the description's
    // name, one GUI pin of type blob, and a GUI routine that answers.
    for (ModuleFactory* registry : {&routineFirst, &descriptionFirst})
    {
        const Module_Info* type = registry->FindModuleInfo(u"TS PatchCableChangeNotifier");
        ASSERT_NE(type, nullptr);
        EXPECT_NE(dynamic_cast<const Module_Info3_internal*>(type), nullptr);
        EXPECT_EQ(type->TypeFlags(), 0x2180);
        EXPECT_EQ(type->Name(), u"Patch Cable Notifier");
        ASSERT_EQ(type->GuiPins().size(), 1u);
        EXPECT_EQ(type->PinDescriptionAt(0)->Datatype(), DT_BLOB);
        EXPECT_EQ(madeTag(registry->CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier")),
                  vexa::MP_SUBTYPE_GUI);
    }
    // Every object made above went through `madeTag`, which released it, so the live count is back
    // to zero.
    EXPECT_EQ(TestSdkObject::alive, 0);
}

TEST(ModuleFactory, TheFirstRoutineOfASubtypeStays)
{
    ModuleFactory registry;
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"T", &makeDsp);
    // A second DSP routine for "T" is ignored; the GUI routine fills a separate subtype slot and
    // is kept.
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"T", &makeOther);
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_GUI, u"T", &makeGui);
    EXPECT_EQ(madeTag(registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"T")), vexa::MP_SUBTYPE_DSP);
    EXPECT_EQ(madeTag(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"T")), vexa::MP_SUBTYPE_GUI);
}

TEST(ModuleFactory, ARoutineForAClassicTypeIsRefused)
{
    ModuleFactory registry;
    registry.RegisterModule(classicType(u"ADSR"));
    const Module_Info* adsr = registry.FindModuleInfo(u"ADSR");
    // -1 refuses the routine; the classic entry stays the same object and does not become an SDK
    // kind.
    EXPECT_EQ(registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"ADSR", &makeDsp), -1);
    EXPECT_EQ(registry.FindModuleInfo(u"ADSR"), adsr);
    EXPECT_EQ(dynamic_cast<const Module_Info3_base*>(adsr), nullptr);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"ADSR"), nullptr);
}

TEST(ModuleFactory, CreateSdkObjectRefusesUnknownIdsAndMissingParts)
{
    ModuleFactory registry;
    registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, cpuMeterDescription, &makeGui);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"Not Registered"), nullptr);
    // Only the GUI routine was given, so the controller and DSP subtypes have nothing to make.
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_CONTROLLER, u"TS CPU Meter"), nullptr);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"TS CPU Meter"), nullptr);
    EXPECT_EQ(madeTag(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS CPU Meter")), vexa::MP_SUBTYPE_GUI);
    // A built-in SDK type without a DSP part routine makes no engine module.
    EXPECT_EQ(registry.FindModuleInfo(u"TS CPU Meter")->CreateModule(), nullptr);
}

TEST(ModuleFactory, DescriptionAndRoutineInOneCallKeepsATakenId)
{
    ModuleFactory registry;
    registry.RegisterModule(classicType(u"TS CPU Meter"));
    // The call still answers 0 but leaves the classic entry in place, so no GUI object can be made
    // for it.
    EXPECT_EQ(registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, cpuMeterDescription, &makeGui), 0);
    EXPECT_EQ(dynamic_cast<const Module_Info3_base*>(registry.FindModuleInfo(u"TS CPU Meter")), nullptr);
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS CPU Meter"), nullptr);
    // Broken XML also answers 0 and adds no entry, so the registry still holds one type.
    EXPECT_EQ(registry.RegisterSdkModule(vexa::MP_SUBTYPE_GUI, "<broken", &makeGui), 0);
    EXPECT_EQ(registry.Descriptions().size(), 1u);
}

TEST(ModuleFactory, AStaticRecordGivesNumberedPinsAndParametersFromParameterRows)
{
    static const StaticPinRecord pins[] = {
        {u"In", DIR_IN, DT_VOLTS, nullptr, nullptr, 0, nullptr},
        {u"Gain", DIR_IN, DT_ENUM, u"2", u"a,b,c", PF_PATCH_PARAMETER | PF_IGNORE_PATCH_CHANGE | PF_PRIVATE,
         u"{FT_ENUM_LIST}"},
        {u"Out", DIR_OUT, DT_VOLTS, nullptr, nullptr, 0, nullptr},
    };
    // Both records share an id. The second merges its flag 0x8 into the same entry, giving 0x40 |
    // 0x8 | 0x100 = 0x148. Its single pin has id 0, which is already present, so the pins stay at
    // three.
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
    // The pin marked as a patch parameter becomes parameter 0, the first and only parameter row.
    EXPECT_EQ(type->DspPinDescriptionById(1)->ParameterId(), 0);
    EXPECT_EQ(type->DspPinDescriptionById(1)->ParameterField(), 7);

    ASSERT_EQ(type->Parameters().size(), 1u);
    const ParameterDescription& gain = *type->Parameters().at(0);
    EXPECT_EQ(gain.name, u"Gain");
    // Of the pin's three flags, only the persistence and ignore-patch-change meanings appear among
    // the parameter's flags.
    EXPECT_EQ(gain.flags, PDF_PERSISTENT | PDF_IGNORE_PATCH_CHANGE);
    EXPECT_EQ(gain.datatype, DT_ENUM);
    EXPECT_EQ(gain.defaultText, u"2");
    EXPECT_EQ(gain.metadata, u"a,b,c");
}

TEST(ModuleFactory, PinLookupsWalkThePinsInIdOrder)
{
    ModuleFactory registry;
    // Pins are listed out of id order. Lookups by position walk ascending ids: DSP position 0 is
    // id 2 and position 1 is id 7, while GUI position 0 is id 1.
    registry.RegisterDescriptionXml(R"(<PluginList><Plugin id="T">
        <Audio><Pin id="7" name="seven" /><Pin id="2" name="two" /></Audio>
        <GUI><Pin id="5" name="five" /><Pin id="1" name="one" /></GUI></Plugin></PluginList>)");
    const Module_Info* type = registry.FindModuleInfo(u"T");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->DspPinDescriptionAt(0)->Name(), u"two");
    EXPECT_EQ(type->DspPinDescriptionAt(1)->Name(), u"seven");
    // Positions past the end or below zero give null.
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
    // A first call files a new entry with flags 0 and no DSP part; a second call for the same id
    // returns that same entry.
    Module_Info* added = registry.FindOrAddModuleInfo(u"New");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Id(), u"New");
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
        // The registry owns both objects and deletes them only when it is destroyed at the end of
        // this scope, giving a count of 2.
        registry.KeepUntilExit(std::make_unique<Kept>(deleted));
        registry.KeepUntilExit(std::make_unique<Kept>(deleted));
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 2);
}

TEST(ModuleFactory, ClassicPinsComeFromOnePrototypeThatIsThenDeleted)
{
    ModuleFactory registry;
    EXPECT_TRUE(registry.RegisterModule(
        std::make_unique<Module_Info>(u"A", 1, 2, nullptr, &TestModuleA::create, 0x100)));
    // The prototype made to read the pins is already deleted once registration returns.
    EXPECT_EQ(TestModuleA::alive, 0);

    const Module_Info* type = registry.FindModuleInfo(u"A");
    ASSERT_EQ(type->DspPins().size(), 3u);
    const InterfaceObject& gain = *type->DspPinDescriptionById(1);
    EXPECT_EQ(gain.Name(), u"Gain");
    EXPECT_EQ(gain.PinId(), 1);
    EXPECT_EQ(gain.ParameterId(), 0);
    // Pin descriptions copied from the prototype keep no value pointer into it, since it no longer
    // exists.
    EXPECT_EQ(gain.ValuePointer(), nullptr);
    EXPECT_EQ(type->DspPinDescriptionById(2)->Name(), u"Out");

    ASSERT_EQ(type->Parameters().size(), 1u);
    const ParameterDescription& parameter = *type->Parameters().at(0);
    EXPECT_EQ(parameter.name, u"Gain");
    EXPECT_EQ(parameter.flags, PDF_PERSISTENT);
    EXPECT_EQ(parameter.datatype, DT_ENUM);
    EXPECT_EQ(parameter.defaultText, u"1");
    EXPECT_EQ(parameter.metadata, u"x1=1,x2=2");
}

TEST(ModuleFactory, AGuiPinOfAPrototypeIsMarkedAndAGuiOutputParameterIsFiled)
{
    ModuleFactory registry;
    registry.RegisterModule(std::make_unique<Module_Info>(u"B", 1, 2, nullptr, &TestModuleB::create, 0x100));
    const Module_Info* type = registry.FindModuleInfo(u"B");
    const InterfaceObject& shown = *type->DspPinDescriptionById(1);
    // A GUI pin taken from a prototype gains `PF_PROTOTYPE_GUI` on top of its own flags.
    EXPECT_EQ(shown.Flags(), PF_GUI | PF_PARAMETER | PF_PRIVATE | PF_PROTOTYPE_GUI);
    ASSERT_EQ(type->Parameters().size(), 1u);
    EXPECT_EQ(type->Parameters().at(0)->name, u"Shown");
}

TEST(ModuleFactory, ClassicRegistrationTwiceKeepsTheFirstTypeAndItsPins)
{
    ModuleFactory registry;
    EXPECT_TRUE(registry.RegisterModule(
        std::make_unique<Module_Info>(u"ADSR", 402, 144, nullptr, &TestModuleA::create, 0x100)));
    EXPECT_TRUE(registry.RegisterModule(
        std::make_unique<Module_Info>(u"ADSR", 402, 144, nullptr, &TestModuleB::create, 0x180)));
    const Module_Info* adsr = registry.FindModuleInfo(u"ADSR");
    // 0x100 | 0x1000 gives 0x1100 from the first registration; the second's 0x180, pins and create
    // routine are all ignored.
    EXPECT_EQ(adsr->TypeFlags(), 0x1100);
    ASSERT_EQ(adsr->DspPins().size(), 3u);
    EXPECT_EQ(adsr->DspPinDescriptionAt(0)->Name(), u"In");
    EXPECT_EQ(adsr->CreateRoutine(), &TestModuleA::create);
}

TEST(ModuleFactory, CreateModuleStampsTheTypeAndItsLatency)
{
    ModuleFactory registry;
    registry.RegisterModule(std::make_unique<Module_Info>(
        &TestModuleA::create,
        R"(<PluginList><Plugin id="Delayed"><Audio latency="7"><Pin name="In" /></Audio></Plugin></PluginList>)"));
    Module_Info* type = registry.FindModuleInfo(u"Delayed");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->TypeFlags(), 0x100); // a classic type described by XML keeps the description's pins
    // The caller owns the new module, so it is held here and deleted at the end of the test.
    std::unique_ptr<ug_base> module(type->CreateModule());
    ASSERT_NE(module, nullptr);
    // The module points back at its type and takes latency 7 from the description's `Audio
    // latency` attribute.
    EXPECT_EQ(module->moduleInfo, type);
    EXPECT_EQ(module->latency, 7);
}
