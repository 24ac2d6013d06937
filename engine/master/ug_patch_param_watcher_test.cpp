// The container's "TS Patch Parameter Watcher": module outputs write their parameters, per voice for
// polyphonic modules; a clone keeps only the inputs of its own voice.

#include "engine/automation/ug_patch_param_watcher.h"
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/master/testing/built_master.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Builds a patch whose float parameter 107 is bound to parameter 0 of module 11. The test checks
// that the module's one output is connected to the watcher and that this input watches parameter
// 107. It then sends 0.625 and expects the parameter's text to read "0.625" and the parameter to
// be in the shell's queued clients.
TEST(PatchParameterWatcherTest, ModuleOutputWritesItsParameterAndMarksItForTheController)
{
    RegisterShellTestTypes();
    BuiltMaster built(
        PatchWithParameters(ParameterElement(107, kFloatParameter, "0", "Module=\"11\" ModuleParamId=\"0\""),
                            FirstContainer(0, 0, false, false, ModuleElement("Test Param Out", 11), {})));
    StoredTestModule* module = built.Test(11);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->plugs[0]->connections.size(), 1u);
    auto* watcher = dynamic_cast<ug_patch_param_watcher*>(module->plugs[0]->connections[0]->owner);
    ASSERT_NE(watcher, nullptr);
    auto* parameter = dynamic_cast<dsp_patch_parameter_base*>(built.Master().FindByHandle(107));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(watcher->WatchedParameter(module->plugs[0]->connections[0]->index), parameter);

    built.Process(96, {}, {});
    // The queue is cleared after the first pass, so the find below sees only what the send queued.
    built.shell.queuedClients.clear();
    *static_cast<float*>(module->plugs[0]->valuePointer) = 0.625f;
    // The value is stamped at clock 96, where the first 96-sample pass ended, so the next pass
    // delivers it.
    ug_base::SendPlugValue(module, 96, module->plugs[0]);
    built.Process(96, {}, {});
    // This reads the current patch's value for voice 0.
    EXPECT_EQ(parameter->GetValueText(parameter->CurrentPatch(), 0), "0.625");
    EXPECT_NE(std::find(built.shell.queuedClients.begin(), built.shell.queuedClients.end(), parameter),
              built.shell.queuedClients.end());
}

// Without a bound parameter, the output is still connected to the watcher. Its input reports no
// parameter, and a sent value queues nothing.
TEST(PatchParameterWatcherTest, OutputWithoutParameterIsWatchedAndItsValuesDropped)
{
    RegisterShellTestTypes();
    BuiltMaster built(
        PatchWithParameters({}, FirstContainer(0, 0, false, false, ModuleElement("Test Param Out", 11), {})));
    StoredTestModule* module = built.Test(11);
    ASSERT_EQ(module->plugs[0]->connections.size(), 1u);
    auto* watcher = dynamic_cast<ug_patch_param_watcher*>(module->plugs[0]->connections[0]->owner);
    ASSERT_NE(watcher, nullptr);
    // Index 3 is where the first watched input sits. In the clone test below, two watched outputs
    // bring the watcher from three plugs to five.
    EXPECT_EQ(watcher->WatchedParameter(3), nullptr);
    *static_cast<float*>(module->plugs[0]->valuePointer) = 0.5f;
    ug_base::SendPlugValue(module, 0, module->plugs[0]);
    built.Process(96, {}, {});
    // An empty queue shows the value was dropped rather than passed on.
    EXPECT_TRUE(built.shell.queuedClients.empty());
}

// The fixture is a container on a fake master, with the container's watcher and two sources that
// each have one float output. Only the source named polyphonic carries the polyphonic flag.
class WatcherCloneTest : public ::testing::Test
{
protected:
    WatcherCloneTest()
    {
        RegisterShellTestTypes();
        container.audioMaster = &master;
        container.patchManagerContainer = &container;
        watcher = dynamic_cast<ug_patch_param_watcher*>(container.PatchParameterWatcher());
        polyphonic.flags |= module_flags::kPolyphonic;
        // Each source gets the master before its plugs are built, and its plugs before their
        // storage. The storage gives each output a value that the watcher can read.
        for (StoredTestModule* source : {&polyphonic, &shared})
        {
            source->audioMaster = &master;
            source->CreatePlugsFromDescription();
            source->CreateAllPlugStorage();
        }
    }

    // Members are built in declaration order. The shell comes before the master that takes its
    // address, and the master before the modules that point to it.
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    ug_container container;
    ug_patch_param_watcher* watcher = nullptr;
    StoredTestModule polyphonic{std::vector<TestPin>{{u"Out", DIR_OUT, DT_FLOAT}}};
    StoredTestModule shared{std::vector<TestPin>{{u"Out", DIR_OUT, DT_FLOAT}}};
};

// The clone starts with all five plugs, and its inputs 3 and 4 are fed as the prototype's are.
// MarkPolyphonicInputs then leaves the prototype with both inputs, flagging only the polyphonic
// one per voice. The clone drops the input fed by the shared source.
TEST_F(WatcherCloneTest, CloneKeepsOnlyTheInputsOfItsVoice)
{
    ASSERT_NE(watcher, nullptr);
    watcher->WatchPlug(25, *polyphonic.plugs[0]);
    watcher->WatchPlug(26, *shared.plugs[0]);
    // The count is five: the watcher's three own plugs plus one input per watched output.
    ASSERT_EQ(watcher->plugs.size(), 5u);

    auto* clone = dynamic_cast<ug_patch_param_watcher*>(watcher->Clone());
    ASSERT_NE(clone, nullptr);
    // AddModule hands the clone to the container, which then owns it.
    container.AddModule(clone); // owned like a voice's clone
    ASSERT_EQ(clone->plugs.size(), 5u);
    // What the voice cloning does: the clone's inputs are fed like the prototype's.
    ug_base::ConnectPlugs(clone, polyphonic.plugs[0], clone->plugs[3]);
    ug_base::ConnectPlugs(clone, shared.plugs[0], clone->plugs[4]);

    watcher->MarkPolyphonicInputs();
    clone->MarkPolyphonicInputs();

    EXPECT_EQ(watcher->plugs.size(), 5u);
    EXPECT_TRUE(watcher->plugs[3]->flags & plug_flags::kWatchedPerVoice);
    EXPECT_FALSE(watcher->plugs[4]->flags & plug_flags::kWatchedPerVoice);

    ASSERT_EQ(clone->plugs.size(), 4u);
    // The kept input stays at index 3 after its neighbour is removed.
    EXPECT_EQ(clone->plugs[3]->index, 3);
    EXPECT_EQ(clone->plugs[3]->connections.ToVector(), std::vector<UPlug*>{polyphonic.plugs[0]});
    // The dropped input is gone from its source too: only the prototype's stays.
    EXPECT_EQ(shared.plugs[0]->connections.ToVector(), std::vector<UPlug*>{watcher->plugs[4]});
}

// The first WatchPlug call leaves watcher plug 1 unconnected. Once the automator exists, the next
// call connects plug 1 to the automator output's "Hidden Input".
TEST_F(WatcherCloneTest, WatcherRunsBeforeTheAutomatorOutputOnceThereIsOne)
{
    watcher->WatchPlug(25, *shared.plugs[0]);
    EXPECT_TRUE(watcher->plugs[1]->connections.empty());

    container.CreateAutomator();
    ug_base* automatorOutput = container.MidiAutomatorOutput();
    ASSERT_NE(automatorOutput, nullptr);
    watcher->WatchPlug(26, *polyphonic.plugs[0]);
    ASSERT_EQ(watcher->plugs[1]->connections.size(), 1u);
    EXPECT_EQ(watcher->plugs[1]->connections[0], automatorOutput->FindPlugByName(u"Hidden Input"));
}
