#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"
#include "modules/registry/builtin_descriptions.h"
#include "modules/registry/builtin_registrations.h"
#include "modules/registry/module_factory.h"
#include "modules/registry/testing/test_modules.h"
#include "modules/registry/testing/test_sdk_object.h"

namespace
{
enum class Kind
{
    Classic,   // a `Module_Info` made by its create routine
    BuiltinSdk // a `Module_Info3_internal`
};

struct CatalogueRow
{
    Kind kind;
    std::int32_t typeFlags; // after registration
};

// The built-in catalogue as far as its module classes exist. A module class that joins the
// registration table adds its ids here, so a registration that gets lost fails this test rather
// than a patch.
const std::map<std::u16string, CatalogueRow> kCatalogue = {
    {u"TS MIDI to CV 2", {Kind::BuiltinSdk, 0x2160}},
    {u"TS Patch Point in", {Kind::BuiltinSdk, 0x180}},
    {u"TS Patch Point out", {Kind::BuiltinSdk, 0x180}},
    {u"TS PatchCableChangeNotifier", {Kind::BuiltinSdk, 0x2180}},
    {u"TS Voice Mute", {Kind::BuiltinSdk, 0x2002100}},
    {u"TS LatencyAdjust", {Kind::BuiltinSdk, 0x2100}},
    {u"TS LatencyAdjust-eventbased", {Kind::BuiltinSdk, 0x2100}},
    {u"TS DAW Sample Rate", {Kind::BuiltinSdk, 0x2100}},
    {u"TS Poly to MonoA", {Kind::BuiltinSdk, 0x2100}},
    {u"PatchAutomator", {Kind::BuiltinSdk, 0x2180}},
    {u"ContainerX", {Kind::BuiltinSdk, 0x180}},
};
} // namespace

TEST(BuiltinRegistrations, TheRegistryHoldsExactlyTheCatalogueRowsWhoseClassesExist)
{
    const auto& registered = moduleFactory().Descriptions();
    for (const auto& [id, description] : registered)
        EXPECT_TRUE(kCatalogue.contains(id)) << "registered but not in the catalogue: " << encodeUtf8(id);

    for (const auto& [id, row] : kCatalogue)
    {
        const Module_Info* type = moduleFactory().FindModuleInfo(id);
        ASSERT_NE(type, nullptr) << "registration lost: " << encodeUtf8(id);
        EXPECT_EQ(type->TypeFlags(), row.typeFlags) << encodeUtf8(id);
        const bool builtinSdk = dynamic_cast<const Module_Info3_internal*>(type) != nullptr;
        EXPECT_EQ(builtinSdk, row.kind == Kind::BuiltinSdk) << encodeUtf8(id);
    }
}

TEST(BuiltinRegistrations, AKnownTypeWithoutRoutineMakesNoModule)
{
    const Module_Info* eventBased = moduleFactory().FindModuleInfo(u"TS LatencyAdjust-eventbased");
    ASSERT_NE(eventBased, nullptr);
    EXPECT_EQ(const_cast<Module_Info*>(eventBased)->CreateModule(), nullptr);
}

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

const StaticPinRecord kRecordPins[] = {{u"Only", DIR_IN, DT_FLOAT, nullptr, nullptr, 0, nullptr}};
constexpr StaticModuleRecord kRecord{"Recorded", 0, 0, &TestModuleB::create, 0x40, kRecordPins, 1};

// What the registry held when the table's process-object row ran.
ModuleFactory* walkedRegistry = nullptr;
std::size_t typesBeforeObject = 0;
void buildObject()
{
    typesBeforeObject = walkedRegistry->Descriptions().size();
}

constexpr BuiltinRegistration kTestTable[] = {
    classicRegistration(u"Classic", 402, 144, &TestModuleA::create, 0x100),
    namedRegistration(u"Named", u"Display", u"Category", &TestModuleB::create, 0x20100),
    staticRecordRegistration(kRecord),
    legacyDescriptionRegistration(&TestModuleA::create, polyToMonoDescription),
    routineRegistration(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier", &makeGui),
    descriptionRegistration(patchPointsDescription),
    descriptionAndRoutineRegistration(vexa::MP_SUBTYPE_DSP, stepSequencer2Description, &makeDsp),
    processObjectRegistration(&buildObject),
};
} // namespace

TEST(BuiltinRegistrations, TheWalkPerformsEveryFormInTableOrder)
{
    ModuleFactory registry;
    walkedRegistry = &registry;
    registerBuiltinModules(registry, kTestTable);

    const Module_Info* classic = registry.FindModuleInfo(u"Classic");
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->TypeFlags(), 0x1100);
    EXPECT_EQ(classic->DspPins().size(), 3u);

    const Module_Info* named = registry.FindModuleInfo(u"Named");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Name(), u"Display");
    EXPECT_EQ(named->TypeFlags(), 0x21100);

    const Module_Info* recorded = registry.FindModuleInfo(u"Recorded");
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->TypeFlags(), 0x140);
    EXPECT_EQ(recorded->DspPinDescriptionAt(0)->Name(), u"Only");

    const Module_Info* legacy = registry.FindModuleInfo(u"TS Poly to Mono");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->TypeFlags(), 0x100);
    EXPECT_EQ(legacy->CreateRoutine(), &TestModuleA::create);

    for (const char16_t* id : {u"TS Patch Point in", u"TS Patch Point out", u"TS PatchCableChangeNotifier",
                               u"TS StepSequencer2"})
        EXPECT_NE(dynamic_cast<const Module_Info3_internal*>(registry.FindModuleInfo(id)), nullptr);
    auto* gui = registry.CreateSdkObject(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier");
    ASSERT_NE(gui, nullptr);
    gui->release();
    auto* dsp = registry.CreateSdkObject(vexa::MP_SUBTYPE_DSP, u"TS StepSequencer2");
    ASSERT_NE(dsp, nullptr);
    dsp->release();

    EXPECT_EQ(typesBeforeObject, registry.Descriptions().size());
    EXPECT_EQ(registry.Descriptions().size(), 8u);
}
