// The container's "TS Patch Parameter Setter": outputs shared by parameter or made per module pin,
// voice priming, and the snapshot manager's modulation inputs.

#include "engine/automation/ug_patch_param_setter.h"
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/master/testing/built_master.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A built patch of modules inside the first container (Id 2) and parameters of the top container.
BuiltMaster buildWith(const std::string& parameters, const std::string& modules,
                      const std::string& lines = {})
{
    // The shell test module types are registered before every build.
    RegisterShellTestTypes();
    return BuiltMaster(PatchWithParameters(parameters, FirstContainer(0, 0, false, false, modules, lines)));
}

int32_t intValue(const UPlug* plug)
{
    // The plug's value storage is read as a 32-bit integer, which only suits int plugs.
    return *static_cast<const int32_t*>(plug->valuePointer);
}

void run(BuiltMaster& built, int32_t frames)
{
    // Each run gets empty arguments besides the frame count.
    built.Process(frames, {}, {});
}
} // namespace

TEST(PatchParameterSetterTest, InputsOfOneHostControlParameterShareAnOutput)
{
    // Both modules are bound to the same host control, so the test expects one shared output on a
    // module flagged as a parameter setter.
    BuiltMaster built =
        buildWith(ParameterElement(104, kIntParameter, "3", "HostControl=\"25\""),
                  ModuleElement("Test User Int In", 11) + ModuleElement("Test User Int In", 12));
    StoredTestModule* first = built.Test(11);
    StoredTestModule* second = built.Test(12);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->plugs[0]->connections.size(), 1u);
    ASSERT_EQ(second->plugs[0]->connections.size(), 1u);
    UPlug* output = first->plugs[0]->connections[0];
    EXPECT_EQ(second->plugs[0]->connections[0], output);
    EXPECT_TRUE(output->owner->flags & module_flags::kParameterSetter);

    // After one run, both inputs hold the parameter's value 3.
    run(built, 96);
    EXPECT_EQ(intValue(first->plugs[0]), 3);
    EXPECT_EQ(intValue(second->plugs[0]), 3);
}

TEST(PatchParameterSetterTest, ModuleParameterPinsGetAnOutputEach)
{
    // The parameter is bound to pin 0 of module 11 only.
    BuiltMaster built =
        buildWith(ParameterElement(105, kFloatParameter, "0.25", "Module=\"11\" ModuleParamId=\"0\""),
                  ModuleElement("Test Param In", 11) + ModuleElement("Test Param In", 12));
    StoredTestModule* bound = built.Test(11);
    ASSERT_EQ(bound->plugs[0]->connections.size(), 1u);
    auto* setter = dynamic_cast<ug_patch_param_setter*>(bound->plugs[0]->connections[0]->owner);
    ASSERT_NE(setter, nullptr);
    // The output count is kept so that the added output can be counted below.
    const size_t outputs = setter->plugs.size();
    // The second module has no parameter of its own: it still gets an output.
    ASSERT_EQ(built.Test(12)->plugs[0]->connections.size(), 1u);
    EXPECT_NE(built.Test(12)->plugs[0]->connections[0], bound->plugs[0]->connections[0]);

    // The same parameter bound again through a module pin gets yet another output.
    StoredTestModule extra(std::vector<TestPin>{{u"In", DIR_IN, DT_FLOAT}});
    extra.audioMaster = &built.Master();
    extra.CreatePlugsFromDescription();
    extra.CreateAllPlugStorage();
    setter->ConnectModuleParameter(11, 0, *extra.plugs[0]);
    EXPECT_EQ(setter->plugs.size(), outputs + 1);
    extra.plugs[0]->DisconnectAll();

    run(built, 96);
    // The bound module receives the parameter's value 0.25.
    EXPECT_EQ(*static_cast<const float*>(bound->plugs[0]->valuePointer), 0.25f);
}

class SetterTickTest : public ::testing::Test
{
protected:
    SetterTickTest()
    {
        RegisterShellTestTypes();
        // The container gets blocks of 32 samples and serves as its own patch-manager container.
        master.blockSize = 32;
        container.audioMaster = &master;
        container.patchManagerContainer = &container;
    }

    // Before each 32-sample slice, the earliest event is checked, and a priming tick's time is
    // recorded once even if it stays pending across several slices.
    std::vector<int64_t> TickTimes(ug_base* setter, int32_t samples)
    {
        std::vector<int64_t> times;
        for (int32_t done = 0; done < samples; done += 32)
        {
            if (TimedEvent* next = setter->EarliestEvent();
                next && next->kind == event_kind::kVoicePrimingTick &&
                (times.empty() || times.back() != next->timestamp))
                times.push_back(next->timestamp);
            master.RunSlice(32);
        }
        return times;
    }

    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    ug_container container;
};

TEST_F(SetterTickTest, PolyphonicContainerPrimesEightBlocksInThenEveryFour)
{
    container.hasPolyphonicSource = true;
    auto* setter = dynamic_cast<ug_patch_param_setter*>(container.PatchParameterSetter());
    ASSERT_NE(setter, nullptr);
    setter->Start();
    // The expected times are 8 blocks in (256), then every 4 blocks (128): 256, 384, 512, 640, all
    // within 20 blocks.
    EXPECT_EQ(setter->TickInterval(), 4 * 32);
    EXPECT_EQ(TickTimes(setter, 32 * 20), (std::vector<int64_t>{8 * 32, 12 * 32, 16 * 32, 20 * 32}));
}

TEST_F(SetterTickTest, ContainerWithoutPolyphonicSourceNeverTicks)
{
    auto* setter = dynamic_cast<ug_patch_param_setter*>(container.PatchParameterSetter());
    ASSERT_NE(setter, nullptr);
    setter->Start();
    // An interval of 0 means no ticks, and the setter is left asleep.
    EXPECT_EQ(setter->TickInterval(), 0);
    EXPECT_TRUE(TickTimes(setter, 32 * 20).empty());
    EXPECT_FALSE(master.IsAwake(setter));
}

TEST(PatchParameterSetterTest, SnapInputFeedingTheSnapshotManagerHearsItOneBlockLater)
{
    // 21's output feeds the snapshot manager (20): its snap input goes through a feedback delay.
    // 22 does not: its snap input is connected directly.
    const std::string modules = ModuleElement("QX SnapshotManager", 20) + ModuleElement("Test Snap", 21) +
                                ModuleElement("Test Snap", 22);
    // The line runs from output 1 of module 21 to input 0 of the snapshot manager.
    BuiltMaster built = buildWith({}, modules, LineElement(21, 1, 20, 0));
    StoredTestModule* manager = built.Test(20);
    StoredTestModule* looped = built.Test(21);
    StoredTestModule* direct = built.Test(22);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(direct->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(direct->plugs[0]->connections[0], manager->plugs[1]);
    ASSERT_EQ(looped->plugs[0]->connections.size(), 1u);
    // The looped input is fed by a module other than the manager, the feedback delay.
    EXPECT_NE(looped->plugs[0]->connections[0]->owner, manager);

    // The first 256 frames put the value sent at 256 inside the next run. The direct input sees it
    // at 256, the looped one 96 samples later at 352.
    run(built, 256);
    looped->inputChanges.clear();
    direct->inputChanges.clear();
    const int32_t value = 5;
    manager->plugs[1]->SendValue(256, sizeof value, &value);
    run(built, 96 * 3);
    ASSERT_FALSE(direct->inputChanges.empty());
    EXPECT_EQ(direct->inputChanges.back().time, 256);
    ASSERT_FALSE(looped->inputChanges.empty());
    EXPECT_EQ(looped->inputChanges.back().time, 256 + 96);
    EXPECT_EQ(intValue(looped->plugs[0]), 5);
}

TEST_F(SetterTickTest, OutputFeedingAnAutomatorMovesToTheSecondSetterMarkedForOneBlockLater)
{
    auto* setter = dynamic_cast<ug_patch_param_setter*>(container.PatchParameterSetter());
    ASSERT_NE(setter, nullptr);
    auto* automated = new StoredTestModule(std::vector<TestPin>{{u"In", DIR_IN, DT_FLOAT}});
    auto* plain = new StoredTestModule(std::vector<TestPin>{{u"In", DIR_IN, DT_FLOAT}});
    for (StoredTestModule* module : {automated, plain})
    {
        container.AddModule(module);
        module->audioMaster = &master;
        module->CreatePlugsFromDescription();
        module->CreateAllPlugStorage();
    }
    // Only the automated module is marked, so propagating kAutomatorUpstream reaches its output
    // alone.
    automated->flags |= module_flags::kMarksUpstream;
    UPlug* moving = setter->AddParameterOutput(nullptr, automated->plugs[0]);
    UPlug* staying = setter->AddParameterOutput(nullptr, plain->plugs[0]);
    // The setter's parameter outputs start at index 2 here.
    ASSERT_EQ(moving->index, 2);
    ASSERT_EQ(staying->index, 3);

    automated->PropagateFlagUpstream(module_flags::kAutomatorUpstream);

    auto* second = dynamic_cast<ug_patch_param_setter*>(moving->owner);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, setter);
    EXPECT_EQ(second->ParentContainer(), &container);
    // The second setter holds plugs 0 to 2, with the moved output at 2.
    ASSERT_EQ(second->plugs.size(), 3u);
    EXPECT_EQ(second->plugs[2], moving);
    EXPECT_EQ(moving->index, 2);
    EXPECT_EQ(moving->pinId, 2);
    EXPECT_TRUE(moving->flags & plug_flags::kOneBlockDelay);
    EXPECT_EQ(automated->plugs[0]->connections.ToVector(), std::vector<UPlug*>{moving});
    // The first setter closes the gap and is not marked: the walk stopped at it.
    ASSERT_EQ(setter->plugs.size(), 3u);
    // The staying output is renumbered from 3 to 2, in both index and pinId.
    EXPECT_EQ(setter->plugs[2], staying);
    EXPECT_EQ(staying->index, 2);
    EXPECT_EQ(staying->pinId, 2);
    EXPECT_FALSE(setter->flags & module_flags::kAutomatorUpstream);

    // The second setter keeps what it got.
    second->MoveOutputToContainerSetter(moving);
    EXPECT_EQ(moving->owner, second);
}
