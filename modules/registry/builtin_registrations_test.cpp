#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/util/utf8.h"
#include "modules/registry/builtin_registrations.h"
#include "modules/registry/module_factory.h"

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
