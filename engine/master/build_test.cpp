/*
 * Builds masters from patch documents and checks what the build keeps. Modules of unknown type
 * vanish with their lines, and lines with plug indices out of range, or that do not run from an
 * output to an input, are skipped. A nested container is expanded into its parent unless it says
 * otherwise, owns a patch manager, or still oversamples at the sample rate. Plug-in input and
 * output mirror the first container's plugs, and engine-made modules get handles from -20 down. A
 * text with no top container still processes, and host control 50 sets silence optimisation.
 */
#include "engine/master/testing/built_master.h"

#include "engine/core/module_flags.h"
#include "engine/master/oversampling.h"
#include "engine/master/ug_vst_io.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Compares pointers along the output's connection list, so a test can check that one particular
// line was made, whatever else the plug carries.
bool connected(const UPlug* output, const UPlug* input)
{
    for (const UPlug* plug : output->connections)
    {
        if (plug == input)
            return true;
    }
    return false;
}
} // namespace

TEST(PatchBuilding, AModuleOfAnUnknownTypeDisappearsWithItsLinesWhileTheOthersConnect)
{
    const std::string modules = ModuleElement("Test Float 1x1", 10) + ModuleElement("No Such Module", 11) +
                                ModuleElement("Test Float 1x1", 12);
    // The lines from 10 to 11 and from 11 to 12 pass through the unknown module; only the line
    // from 10 to 12 joins two real modules.
    const std::string lines =
        LineElement(10, 1, 11, 0) + LineElement(11, 1, 12, 0) + LineElement(10, 1, 12, 0);
    BuiltMaster built(PatchDocument(FirstContainer(0, 0, false, false, modules, lines)));

    EXPECT_EQ(built.Master().FindByHandle(11), nullptr);
    ug_base* first = built.Module(10);
    ug_base* last = built.Module(12);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // Exactly one connection: nothing from the lines through module 11 is left on module 10's
    // output.
    ASSERT_EQ(first->plugs[1]->connections.size(), 1u);
    EXPECT_TRUE(connected(first->plugs[1], last->plugs[0]));
}

TEST(PatchBuilding, LinesWithPinIndicesOutsideAModulesPlugsAreSkipped)
{
    const std::string modules = ModuleElement("Test Float 1x1", 10) + ModuleElement("Test Float 1x1", 11);
    // A 1-in-1-out test module has only plugs 0 and 1, so source plug 7 and target plugs -1 and 2
    // are out of range; only the last line is valid.
    const std::string lines = LineElement(10, 7, 11, 0) + LineElement(10, 1, 11, -1) +
                              LineElement(10, 1, 11, 2) + LineElement(10, 1, 11, 0);
    BuiltMaster built(PatchDocument(FirstContainer(0, 0, false, false, modules, lines)));
    ug_base* from = built.Module(10);
    ug_base* to = built.Module(11);
    // One connection means none of the three bad lines added anything, while the valid line after
    // them still connects.
    EXPECT_EQ(from->plugs[1]->connections.size(), 1u);
    EXPECT_TRUE(connected(from->plugs[1], to->plugs[0]));
}

TEST(PatchBuilding, LinesThatDoNotRunFromAnOutputToAnInputAreSkipped)
{
    // Plug 0 is each module's input, plug 1 its output.
    const std::string modules = ModuleElement("Test Audio 1x1", 10) + ModuleElement("Test Audio 1x1", 11);
    // Input to input, output to output, and input to output: none of these runs from a plug 1 to a
    // plug 0.
    const std::string wrongWay =
        LineElement(10, 0, 11, 0) + LineElement(10, 1, 11, 1) + LineElement(11, 0, 10, 1);
    BuiltMaster built(PatchDocument(FirstContainer(0, 0, false, false, modules, wrongWay)));
    ug_base* first = built.Module(10);
    ug_base* second = built.Module(11);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // No output feeds anything, and each input has only its default.
    for (ug_base* module : {first, second})
    {
        EXPECT_TRUE(module->plugs[1]->connections.empty()) << module->handle;
        // An input may still have a source, but only a module flagged kDefaultSetter, never the
        // other test module.
        for (UPlug* source : module->plugs[0]->connections)
            EXPECT_NE(source->owner->flags & module_flags::kDefaultSetter, 0) << module->handle;
    }
    // Each output still writes its own buffer.
    EXPECT_NE(first->plugs[1]->SampleBlock(), second->plugs[1]->SampleBlock());

    // The same two modules joined by one line in the right direction do connect, so the skips
    // above come from direction alone.
    BuiltMaster rightWay(
        PatchDocument(FirstContainer(0, 0, false, false, modules, LineElement(10, 1, 11, 0))));
    EXPECT_TRUE(connected(rightWay.Module(10)->plugs[1], rightWay.Module(11)->plugs[0]));
}

TEST(PatchBuilding, AContainerWithItsOwnPatchManagerIsNeverExpandedInline)
{
    // Expanding container 20 into container 2 would give container 2 a second patch manager in place
    // of the one that owns parameter 100, which stays reachable by its handle.
    const std::string document = PatchDocument(
        "<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\"><PatchManager><Parameters>"
        "<Parameter DataType=\"22\" Handle=\"100\" PatchCount=\"1\"/></Parameters></PatchManager><Modules>"
        "<Module Type=\"Container\" Id=\"20\"><PatchManager><Parameters>"
        "<Parameter DataType=\"22\" Handle=\"200\" PatchCount=\"1\"/></Parameters></PatchManager><Modules>" +
        ModuleElement("Test Float 1x1", 21) + "</Modules></Module></Modules></Module>");
    BuiltMaster built(document);
    auto* outer = dynamic_cast<ug_container*>(built.Module(2));
    auto* inner = dynamic_cast<ug_container*>(built.Module(20));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    // Not flagged kNeverRuns, unlike an expanded container, and module 21 stays inside it rather
    // than moving up to module 2.
    EXPECT_EQ(inner->flags & module_flags::kNeverRuns, 0);
    EXPECT_EQ(built.Module(21)->ParentContainer(), inner);

    auto* outerManager = dynamic_cast<DspPatchManager*>(outer->PatchManager());
    auto* innerManager = dynamic_cast<DspPatchManager*>(inner->PatchManager());
    ASSERT_NE(outerManager, nullptr);
    ASSERT_NE(innerManager, nullptr);
    EXPECT_NE(outerManager, innerManager);
    // The master's handle lookup finds parameter 100 in the outer manager, the one that owns it.
    EXPECT_EQ(built.Master().FindByHandle(100),
              static_cast<dsp_msg_target*>(outerManager->FindParameterByHandle(100)));
    EXPECT_NE(outerManager->FindParameterByHandle(100), nullptr);
    EXPECT_NE(innerManager->FindParameterByHandle(200), nullptr);
}

TEST(PatchBuilding, ANestedContainerIsExpandedIntoItsParentUnlessItSaysOtherwise)
{
    const std::string inlined = "<Module Type=\"Container\" Id=\"20\"><Modules>" +
                                ModuleElement("Test Float 1x1", 21) + "</Modules></Module>";
    // Container 20 has no ExpandInline attribute and is expanded; container 30 sets it to 0 and
    // keeps its own module.
    const std::string ownContainer = "<Module Type=\"Container\" Id=\"30\" ExpandInline=\"0\"><Modules>" +
                                     ModuleElement("Test Float 1x1", 31) + "</Modules></Module>";
    BuiltMaster built(PatchDocument(FirstContainer(0, 0, false, false, inlined + ownContainer, {})));

    auto* first = dynamic_cast<ug_container*>(built.Module(2));
    auto* expanded = dynamic_cast<ug_container*>(built.Module(20));
    auto* nested = dynamic_cast<ug_container*>(built.Module(30));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(expanded, nullptr);
    ASSERT_NE(nested, nullptr);

    // An expanded container can still be found by its handle, but it is flagged kNeverRuns and
    // left out of the run list (index -1), while its module 21 now belongs to container 2.
    EXPECT_NE(expanded->flags & module_flags::kNeverRuns, 0);
    EXPECT_EQ(built.Module(21)->ParentContainer(), first);
    EXPECT_EQ(expanded->runListIndex, -1);

    EXPECT_EQ(nested->flags & module_flags::kNeverRuns, 0);
    EXPECT_EQ(built.Module(31)->ParentContainer(), nested);
    EXPECT_EQ(nested->ParentContainer(), first);
}

TEST(PatchBuilding, PlugInIoFollowsThePlugsOfThePatchsFirstContainer)
{
    BuiltMaster built(PatchDocument(FirstContainer(64, 64, true, true, {}, {})));
    TsAudioMaster& master = built.Master();
    ug_vst_in* input = master.PluginInput();
    ug_vst_out* output = master.PluginOutput();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);

    EXPECT_EQ(master.PluginInputChannelCount(), 64);
    EXPECT_EQ(master.PluginOutputChannelCount(), 64);
    // 65 plugs each: plug 0 carries MIDI and plugs 1 to 64 carry one host channel each. The input
    // module's channels are outputs into the patch, and the output module's channels are inputs
    // from it.
    ASSERT_EQ(input->plugs.size(), 65u);
    ASSERT_EQ(output->plugs.size(), 65u);
    EXPECT_EQ(input->plugs[0]->datatype, DT_MIDI);
    EXPECT_EQ(output->plugs[0]->datatype, DT_MIDI);
    for (size_t i = 1; i < 65; ++i)
    {
        EXPECT_EQ(input->plugs[i]->datatype, DT_VOLTS);
        EXPECT_EQ(input->plugs[i]->direction, DIR_OUT);
        EXPECT_EQ(output->plugs[i]->direction, DIR_IN);
    }
    EXPECT_TRUE(master.WantsMidiInput());
    EXPECT_EQ(master.PatchLatency(), 0);

    // Host channel n is the container's n-th audio plug on that side.
    ug_base* first = built.Module(2);
    // Counting the container's audio plugs from plug 3, plug 3 + 5 is the sixth, and its one
    // connection is input plug 6, the sixth host channel after MIDI plug 0.
    ASSERT_EQ(first->plugs[3 + 5]->connections.size(), 1u);
    EXPECT_EQ(first->plugs[3 + 5]->connections.front(), input->plugs[6]);
    // Outputs that nothing inside drives carry their default to the host.
    for (size_t i = 1; i < 65; ++i)
        EXPECT_EQ(output->plugs[i]->connections.size(), 1u) << i;
}

TEST(PatchBuilding, ModulesTheEngineMakesGetHandlesFromMinusTwentyDown)
{
    TsAudioMaster master(48000.0f, nullptr, 0);
    StoredTestModule first;
    StoredTestModule second;
    master.RegisterDynamicModule(&first);
    master.RegisterDynamicModule(&second);
    // Handles are handed out in registration order, each one below the last.
    EXPECT_EQ(first.handle, -20);
    EXPECT_EQ(second.handle, -21);
    EXPECT_EQ(master.FindByHandle(-21), &second);
    // Handle -4 finds the master itself; a handle that nothing registered finds null.
    EXPECT_EQ(master.FindByHandle(-4), static_cast<dsp_msg_target*>(&master));
    EXPECT_EQ(master.FindByHandle(1234), nullptr);

    // A handle already taken keeps its first object.
    StoredTestModule third;
    master.RegisterHandle(&third, -20);
    // RegisterHandle leaves an existing entry in place rather than replacing it, so -20 still
    // finds the first module.
    EXPECT_EQ(master.FindByHandle(-20), &first);
}

TEST(PatchBuilding, ATextThatGivesNoTopContainerIsAnEmptySilentPatch)
{
    // An empty text, text that is not XML, the wrong root, a document without DSP, and DSP with
    // nothing in it.
    for (const char* text : {"", "not xml <", "<Other/>", "<Document/>", "<Document><DSP/></Document>"})
    {
        BuiltMaster built(text);
        TsAudioMaster& master = built.Master();
        EXPECT_EQ(master.TopContainer(), nullptr) << text;
        EXPECT_EQ(master.PluginInputChannelCount(), 0);
        EXPECT_EQ(master.PluginOutputChannelCount(), 0);
        EXPECT_FALSE(master.WantsMidiInput());
        EXPECT_EQ(master.PatchLatency(), 0);
        EXPECT_EQ(master.PluginOutputMidiRing(), nullptr);
        float out[64] = {1.0f};
        // Processing 64 samples into one host buffer must work even with nothing built.
        built.Process(64, {}, {out});
        const uint8_t note[3] = {0x90, 60, 100};
        // Queuing host MIDI and stopping the patch must also work with no top container.
        master.QueueHostMidi(0, note, 3);
        master.StopPatch();
        // The clock advanced by the 64 processed samples, so processing did run on the empty
        // patch.
        EXPECT_EQ(master.SampleClock(), 64);
    }
}

TEST(PatchBuilding, ATopContainerWithoutAContainerHasNoChannels)
{
    // The document's top level holds a bare module rather than a container, so there is a top
    // container but no plug-in input module.
    BuiltMaster built(PatchDocument(ModuleElement("Test Float 1x1", 10)));
    EXPECT_NE(built.Master().TopContainer(), nullptr);
    EXPECT_EQ(built.Master().PluginInput(), nullptr);
    EXPECT_EQ(built.Master().PluginOutputChannelCount(), 0);
    // Processing with no host buffers at all must still work.
    built.Process(32, {}, {});
}

struct OversamplingCase
{
    int32_t factor;
    int32_t sampleRate;
    int32_t expected;
};

class OversamplingReduction : public testing::TestWithParam<OversamplingCase>
{
};

TEST_P(OversamplingReduction, HighSampleRatesOversampleLess)
{
    const OversamplingCase c = GetParam();
    EXPECT_EQ(ReduceOversamplingFactor(c.factor, c.sampleRate), c.expected);
}

// The cases expect 0 for factors of 1 or less at any rate and for factors of 4 or 2 at 192000, 2
// for a factor of 4 at 96000, and 32 as the cap for a huge factor at 44100.
INSTANTIATE_TEST_SUITE_P(Factors, OversamplingReduction,
                         testing::Values(OversamplingCase{4, 44100, 4}, OversamplingCase{4, 48000, 4},
                                         OversamplingCase{4, 96000, 2}, OversamplingCase{4, 192000, 0},
                                         OversamplingCase{2, 44100, 2}, OversamplingCase{2, 192000, 0},
                                         OversamplingCase{1, 44100, 0}, OversamplingCase{0, 44100, 0},
                                         OversamplingCase{-3, 44100, 0}, OversamplingCase{8, 384000, 0},
                                         // Stored factors come from presets: far too large is the maximum.
                                         OversamplingCase{1 << 30, 44100, 32},
                                         OversamplingCase{1 << 30, 2000000000, 0}));

TEST(PatchBuilding, AnOversampledContainerIsNeverExpandedInline)
{
    const std::string oversampled = "<Module Type=\"Container\" Id=\"20\" Oversample=\"4\"><Modules>" +
                                    ModuleElement("Test Float 1x1", 21) + "</Modules></Module>";
    const std::string notAtThisRate = "<Module Type=\"Container\" Id=\"30\" Oversample=\"4\"><Modules>" +
                                      ModuleElement("Test Float 1x1", 31) + "</Modules></Module>";
    const std::string document =
        PatchDocument(FirstContainer(0, 0, false, false, oversampled + notAtThisRate, {}));

    // The stored factor (a preset's) wins over the document's; container 30 stores x1.
    BuiltMaster built(document, {.sampleRate = 44100.0f},
                      [](FakeShellDsp& shell)
                      {
                          // A stored factor of 1 for container 30 means no oversampling, so
                          // container 30 is expanded into container 2 at 44100 while container 20
                          // keeps its module.
                          const int32_t none = 1;
                          shell.SetPersistentValue(
                              30, HC_OVERSAMPLING_RATE,
                              ByteView(reinterpret_cast<const uint8_t*>(&none), sizeof none));
                      });
    EXPECT_EQ(built.Module(21)->ParentContainer(), built.Module(20));
    EXPECT_EQ(built.Module(31)->ParentContainer(), built.Module(2));

    // At 192000 a factor of 4 reduces to 0, as the reduction cases above expect, so container 20
    // is expanded too.
    BuiltMaster high(document, {.sampleRate = 192000.0f});
    EXPECT_EQ(high.Module(21)->ParentContainer(), high.Module(2));
}

TEST(PatchBuilding, HostControlFiftyDecidesWhetherIdleModulesMaySleep)
{
    // "Processor/SilenceOptimisation" in the first container's patch manager reaches the master
    // when the container is post-built; without it, idle modules may sleep.
    struct Case
    {
        const char* parameter;
        int32_t expected;
    };
    // A DataType 23 parameter on host control 50 with stored value 0 turns silence optimisation
    // off; a value of 1, or no such parameter, leaves it at 1.
    const Case cases[] = {
        {R"(<Parameter DataType="23" Handle="100" HostControl="50" PatchCount="1"><patch-list>0</patch-list></Parameter>)",
         0},
        {R"(<Parameter DataType="23" Handle="100" HostControl="50" PatchCount="1"><patch-list>1</patch-list></Parameter>)",
         1},
        {"", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        // ExpandInline="0" keeps container 2 from being expanded, so the patch manager holding the
        // parameter stays with it.
        BuiltMaster built(PatchDocument(std::string("<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\">"
                                                    "<PatchManager><Parameters>") +
                                        c.parameter + "</Parameters></PatchManager><Modules/></Module>"));
        EXPECT_EQ(built.Master().SilenceOptimisation(), c.expected);
    }
}
