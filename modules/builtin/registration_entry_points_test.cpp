// The registration entry points file types in the process-wide registry.

#include <gtest/gtest.h>

#include "engine/core/testing/prototype_test_modules.h"
#include "registry/module_factory.h"
#include "registry/testing/test_sdk_object.h"

TEST(RegistrationEntryPoints, FileTypesInTheProcessWideRegistry)
{
    // Each entry point returns 0 on success. The ids used here are new to a registry that the
    // whole process shares.
    EXPECT_EQ(
        RegisterPlugin(vexa::MP_SUBTYPE_GUI, u"Entry Routine", &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>), 0);
    EXPECT_EQ(
        registerDescriptionXml(R"(<PluginList><Plugin id="Entry Routine" name="Routine" /></PluginList>)"),
        0);
    EXPECT_EQ(registerPluginAndXml(vexa::MP_SUBTYPE_GUI,
                                   R"(<PluginList><Plugin id="Entry Both"><GUI /></Plugin></PluginList>)",
                                   &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
              0);
    EXPECT_TRUE(registerLegacyModuleXml(
        &TestModuleA::create, R"(<PluginList><Plugin id="Entry Legacy"><Audio /></Plugin></PluginList>)"));
    // A list with no plugin registers nothing and gives false.
    EXPECT_FALSE(registerLegacyModuleXml(&TestModuleA::create, "<PluginList />"));
    // The built-in types are there before any of these.
    EXPECT_EQ(RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"Container", &makeTestSdkObject<vexa::MP_SUBTYPE_GUI>),
              -1);

    // The name comes from the XML filed after the routine under the same id.
    EXPECT_EQ(moduleFactory().FindModuleInfo(u"Entry Routine")->Name(), u"Routine");
    for (const char16_t* id : {u"Entry Routine", u"Entry Both"})
    {
        // Both ways of filing a GUI routine must be able to create an object, which the test then
        // releases.
        vexa::IMpUnknown* gui = moduleFactory().CreateSdkObject(vexa::MP_SUBTYPE_GUI, id);
        ASSERT_NE(gui, nullptr);
        gui->release();
    }
    // The legacy entry keeps the very create routine it was given.
    EXPECT_EQ(moduleFactory().FindModuleInfo(u"Entry Legacy")->CreateRoutine(), &TestModuleA::create);
}
