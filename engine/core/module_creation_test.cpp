// Engine modules of registered types: classic types take their pins from a prototype and make
// modules stamped with their type.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/module_creation.h"
#include "engine/core/testing/prototype_test_modules.h"
#include "engine/util/datatypes.h"
#include "registry/module_factory.h"

TEST(ModuleFactory, ClassicFormsAddOwnPinListAndNameDefaultsToId)
{
    ModuleFactory registry;
    // Registered with flags 0x20100, the type reports 0x21100: registration adds 0x1000 for this
    // form.
    registry.RegisterModule(std::make_unique<Module_Info>(u"Feedback Delay", u"Feedback - Volts",
                                                          u"Special/Feedback", nullptr, nullptr, 0x20100));
    // Zero for name and category: the name falls back to the id, and with no create routine
    // CreateModule returns null below.
    registry.RegisterModule(std::make_unique<Module_Info>(u"Numeric", 0, 0, nullptr, nullptr, 0x100));
    const Module_Info* named = registry.FindModuleInfo(u"Feedback Delay");
    EXPECT_EQ(named->TypeFlags(), 0x21100);
    EXPECT_EQ(named->Name(), u"Feedback - Volts");
    EXPECT_EQ(named->Category(), u"Special/Feedback");
    EXPECT_TRUE(named->HasDspPart());
    EXPECT_EQ(named->FileName(), u"Tessorin.exe");
    EXPECT_EQ(named->ApiGeneration(), 0);
    EXPECT_FALSE(named->IsInModulePack());
    EXPECT_EQ(registry.FindModuleInfo(u"Numeric")->Name(), u"Numeric");
    // A classic type without create routine makes no module.
    EXPECT_EQ(CreateModule(*registry.FindModuleInfo(u"Numeric")), nullptr);
}

TEST(ModuleFactory, ClassicPinsComeFromOnePrototypeThatIsThenDeleted)
{
    ModuleFactory registry;
    EXPECT_TRUE(registry.RegisterModule(
        WithPrototypePins(std::make_unique<Module_Info>(u"A", 1, 2, nullptr, &TestModuleA::create, 0x100))));
    // WithPrototypePins made one TestModuleA to describe the pins and deleted it before
    // registration, so none is alive.
    EXPECT_EQ(TestModuleA::alive, 0);

    const Module_Info* type = registry.FindModuleInfo(u"A");
    ASSERT_EQ(type->DspPins().size(), 3u);
    const InterfaceObject& gain = *type->DspPinDescriptionById(1);
    EXPECT_EQ(gain.Name(), u"Gain");
    EXPECT_EQ(gain.PinId(), 1);
    EXPECT_EQ(gain.ParameterId(), 0);
    // The filed description holds no value pointer, so nothing in it refers to the deleted
    // prototype.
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
    registry.RegisterModule(
        WithPrototypePins(std::make_unique<Module_Info>(u"B", 1, 2, nullptr, &TestModuleB::create, 0x100)));
    const Module_Info* type = registry.FindModuleInfo(u"B");
    const InterfaceObject& shown = *type->DspPinDescriptionById(1);
    // Pin 1 of TestModuleB carries PF_PROTOTYPE_GUI besides its GUI, parameter and private flags,
    // and a parameter named after it is filed.
    EXPECT_EQ(shown.Flags(), PF_GUI | PF_PARAMETER | PF_PRIVATE | PF_PROTOTYPE_GUI);
    ASSERT_EQ(type->Parameters().size(), 1u);
    EXPECT_EQ(type->Parameters().at(0)->name, u"Shown");
}

TEST(ModuleFactory, ClassicRegistrationTwiceKeepsTheFirstTypeAndItsPins)
{
    ModuleFactory registry;
    // Both registrations of ADSR return true, but the second, with TestModuleB and 0x180, is
    // dropped. The type keeps 0x100 plus the added 0x1000, TestModuleA's pins and its create
    // routine.
    EXPECT_TRUE(registry.RegisterModule(WithPrototypePins(
        std::make_unique<Module_Info>(u"ADSR", 402, 144, nullptr, &TestModuleA::create, 0x100))));
    EXPECT_TRUE(registry.RegisterModule(WithPrototypePins(
        std::make_unique<Module_Info>(u"ADSR", 402, 144, nullptr, &TestModuleB::create, 0x180))));
    const Module_Info* adsr = registry.FindModuleInfo(u"ADSR");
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
    std::unique_ptr<ug_base> module(CreateModule(*type));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->moduleInfo, type);
    // The latency of 7 comes from the Audio element's latency attribute, stamped onto the module
    // by CreateModule.
    EXPECT_EQ(module->latency, 7);
}
