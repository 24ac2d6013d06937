// The preset list as hosts see it, through the real plug-ins: every program selected through the
// VST 2.4 library's effSetProgram and through the VST3 program-change parameter on the real
// controller and processor loads the preset it names; a restored state that is a listed preset
// shows that program without reporting an edit, and one that is no listed preset shows none; the
// program parameter speaks the presets' names; a name the host gives the current program is kept with
// the state; a preset file added or removed tells the host that the list changed. A VST3 host finds
// the user presets in its own folder, so the plug-in lists them to it in no program list. The presets are
// user presets in a user preset folder under a home folder of the test's own.

#include "engine/util/utf8.h"
#include "hosting/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_head.h"
#include "plugin/protocol/controller_state_chunk.h"
#include "plugin/protocol/host_parameter_ids.h"
#include "tests/integration/testing/user_presets.h"
#include "tools/host/test_signal.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/text.h"
#include "vst/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace host;
using namespace std::chrono_literals;
using host_parameter_ids::kProgram;

constexpr double kRate = 48000.0;
constexpr int kPresets = 5;

// Preset k sets the document's first host parameter (handle `handle`, a level of 0 to 10) to k + 1.
// It carries no name, as the files hosts and the plug-in save carry none: the file's name is the
// preset's.
std::string presetText(int k, int handle)
{
    return "<Preset><Param id=\"" + std::to_string(handle) + "\" val=\"" + std::to_string(k + 1) +
           "\"/></Preset>";
}

double levelOf(int k)
{
    return (k + 1) / 10.0;
}

// A home folder of the test's own whose user preset folder of the plug-in in `bundle` (the VST3
// form of the same effect) holds the five presets, or `count` presets named after `names`.
class PresetHome
{
public:
    PresetHome(const char* bundle, int handle) : presets_(Vst3Module(bundle).factory(), home_.path())
    {
        for (int k = 0; k < kPresets; ++k)
        {
            write("Preset " + std::to_string(k), presetText(k, handle));
        }
    }

    PresetHome(const char* bundle, int handle, const std::vector<std::string>& names)
        : presets_(Vst3Module(bundle).factory(), home_.path())
    {
        for (std::size_t k = 0; k < names.size(); ++k)
        {
            write(names[k], presetText(static_cast<int>(k), handle));
        }
    }

    void write(const std::string& name, const std::string& text) const { presets_.write(name, text); }
    const std::string& folder() const { return presets_.folder(); }

private:
    platform::testing_support::TempFolder home_;
    hosting_testing::ScopedEnv env_{"HOME", home_.path()};
    integration_testing::UserPresets presets_;
};

std::string programNameOf(Vst2Plugin& plugin)
{
    char name[vst2::kVstMaxProgNameLen + 1] = {};
    plugin.dispatch(vst2::effGetProgramName, 0, 0, name);
    return name;
}

std::string chunkOf(Vst2Plugin& plugin)
{
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    return size > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
}

// The chunk once the program's values have reached the processor: two readings in a row agree.
std::string settledChunkOf(Vst2Plugin& plugin)
{
    std::string chunk = chunkOf(plugin);
    for (int i = 0; i < 50; ++i)
    {
        std::this_thread::sleep_for(50ms);
        std::string again = chunkOf(plugin);
        if (again == chunk)
        {
            break;
        }
        chunk = std::move(again);
    }
    return chunk;
}

// The wrapper chunk's two parts: the processor's state, then the controller's.
std::pair<std::string, std::string> partsOf(const std::string& chunk)
{
    uint64_t sizes[2] = {};
    EXPECT_GE(chunk.size(), 16u);
    std::memcpy(sizes, chunk.data(), 16); // little-endian, as the machine
    EXPECT_EQ(16 + sizes[0] + sizes[1], chunk.size());
    return {chunk.substr(16, sizes[0]), chunk.substr(16 + sizes[0], sizes[1])};
}

std::string wrapperChunk(const std::string& processor, const std::string& controller)
{
    const uint64_t sizes[2] = {processor.size(), controller.size()};
    return std::string(reinterpret_cast<const char*>(sizes), 16) + processor + controller;
}

// A processor state holding `text`: its byte count (little-endian, as the machine), then the text.
std::string processorState(const std::string& text)
{
    const auto size = static_cast<uint32_t>(text.size());
    return std::string(reinterpret_cast<const char*>(&size), 4) + text;
}

// A state that no preset file holds: "Level 1" (handle `handle`) at 4.5, under the text's own name.
std::string unlistedPresetText(int handle)
{
    return "<Preset name=\"Tweaked\"><Param id=\"" + std::to_string(handle) + "\" val=\"4.5\"/></Preset>";
}

void restoreChunk(Vst2Plugin& plugin, std::string chunk)
{
    plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
}

// Waits (bounded) until the first parameter shows program k's level.
bool showsProgram(vst2::AEffect& effect, int k)
{
    const auto expected = static_cast<float>(levelOf(k));
    for (int i = 0; i < 200 && effect.getParameter(&effect, 0) != expected; ++i)
    {
        std::this_thread::sleep_for(10ms);
    }
    return effect.getParameter(&effect, 0) == expected;
}

TEST(ProgramList, EveryProgramSelectedThroughTheVst24EntryLoadsItsPreset)
{
    PresetHome home(TS_VST3_BUNDLE, 100); // handle 100: "Level 1"
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    ASSERT_EQ(effect.numPrograms, kPresets);
    // The wrapper takes no program selection in its first second (the host replaying its own).
    std::this_thread::sleep_for(1100ms);
    for (int k = 0; k < kPresets; ++k)
    {
        plugin.dispatch(vst2::effSetProgram, 0, k);
        const auto expected = static_cast<float>(levelOf(k));
        for (int i = 0; i < 200 && effect.getParameter(&effect, 0) != expected; ++i)
        {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), expected) << "program " << k;
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), k);
        char name[vst2::kVstMaxProgNameLen + 1] = {};
        plugin.dispatch(vst2::effGetProgramName, 0, 0, name);
        EXPECT_EQ(std::string(name), "Preset " + std::to_string(k));
    }

    // The state as it stands, kept as a preset file of its own ("Saved", the sixth), then restored
    // into a fresh instance: the host sees that program.
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 20);
    const std::string chunk(static_cast<const char*>(data), static_cast<std::size_t>(size));
    home.write("Saved", chunk.substr(20)); // the two sizes, then the processor's text length
    Vst2Plugin fresh(TS_VST2_LIBRARY);
    ASSERT_EQ(fresh.effect().numPrograms, kPresets + 1);
    fresh.dispatch(vst2::effSetChunk, 0, size, const_cast<char*>(chunk.data()));
    EXPECT_EQ(fresh.dispatch(vst2::effGetProgram), kPresets);
}

// A preset a user or another host put into the user preset folder is listed whatever file form of
// the plug-in's it is in: beside the VST3 preset files, a VST 2.4 program file and a property-list
// preset show up in the program list, and selecting one loads it.
TEST(ProgramList, EveryPresetFileFormInTheUserFolderIsListedAndLoads)
{
    PresetHome home(TS_VST3_BUNDLE, 100); // handle 100: "Level 1"
    const int32_t uniqueId = Vst2Plugin(TS_VST2_LIBRARY).effect().uniqueID;
    ASSERT_TRUE(
        preset_files::writeFxp(home.folder() + "Preset 5.fxp", uniqueId, "Preset 5", presetText(5, 100)));
    ASSERT_TRUE(
        preset_files::writeAuPreset(home.folder() + "Preset 6.aupreset", "Preset 6", presetText(6, 100)));
    constexpr int kListed = kPresets + 2;

    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    ASSERT_EQ(effect.numPrograms, kListed);
    std::this_thread::sleep_for(1100ms); // past the wrapper's first second
    for (int k = kPresets; k < kListed; ++k)
    {
        char name[vst2::kVstMaxProgNameLen + 1] = {};
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgramNameIndexed, k, 0, name), 1);
        EXPECT_EQ(std::string(name), "Preset " + std::to_string(k));
        plugin.dispatch(vst2::effSetProgram, 0, k);
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), static_cast<float>(levelOf(k))) << "program " << k;
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), k);
    }
}

// A host that selects a program and saves at once (or reads the parameters) finds the program
// applied: the chunk, getParameter and the program number agree before effSetProgram returns.
TEST(ProgramList, AProgramTheVst24HostSelectsIsAppliedBeforeTheCallReturns)
{
    PresetHome home(TS_VST3_BUNDLE, 100);
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    std::this_thread::sleep_for(1100ms); // past the wrapper's gate on early program selections
    for (const int k : {3, 1, 4, 0, 2})
    {
        plugin.dispatch(vst2::effSetProgram, 0, k);
        const std::string chunk = chunkOf(plugin);
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), k);
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), static_cast<float>(levelOf(k))) << "program " << k;
        EXPECT_EQ(programNameOf(plugin), "Preset " + std::to_string(k));
        // The project saved right after the choice reopens as that program, under its name.
        Vst2Plugin fresh(TS_VST2_LIBRARY);
        restoreChunk(fresh, chunk);
        EXPECT_FLOAT_EQ(fresh.effect().getParameter(&fresh.effect(), 0), static_cast<float>(levelOf(k)))
            << "the chunk taken right after program " << k;
        EXPECT_EQ(fresh.dispatch(vst2::effGetProgram), k) << "the chunk taken right after program " << k;
        EXPECT_EQ(programNameOf(fresh), "Preset " + std::to_string(k));
    }

    // A program past the list selects nothing, as -1 does.
    for (const vst2::VstIntPtr past : {vst2::VstIntPtr{kPresets}, vst2::VstIntPtr{kPresets + 7},
                                       vst2::VstIntPtr{-1}, vst2::VstIntPtr{1} << 32})
    {
        plugin.dispatch(vst2::effSetProgram, 0, past);
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), 2) << "program " << past;
        EXPECT_EQ(programNameOf(plugin), "Preset 2") << "program " << past;
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), static_cast<float>(levelOf(2)))
            << "program " << past;
    }

    // A program edited afterwards is no program when it reopens (a state with edits that names
    // itself keeps that name: see the restored chunks below).
    std::this_thread::sleep_for(1500ms); // past the hold on the host's writes while a program loads
    const std::string unedited = chunkOf(plugin);
    effect.setParameter(&effect, 0, 0.45f);
    std::string edited = chunkOf(plugin);
    for (int i = 0; i < 200 && edited == unedited; ++i)
    {
        std::this_thread::sleep_for(10ms); // the edit reaches the processor with the wrapper's tick
        edited = chunkOf(plugin);
    }
    Vst2Plugin fresh(TS_VST2_LIBRARY);
    restoreChunk(fresh, edited);
    EXPECT_FLOAT_EQ(fresh.effect().getParameter(&fresh.effect(), 0), 0.45f);
    EXPECT_EQ(fresh.dispatch(vst2::effGetProgram), -1);
    EXPECT_EQ(programNameOf(fresh), "Preset 2") << "the edited program keeps its name";
    EXPECT_EQ(partsOf(chunkOf(fresh)).second, controllerStateBytes({"Preset 2"})) << "and saves it again";
}

// A musician edits right after choosing a program, at any delay: the edit is kept on both sides,
// in the chunk the host saves and in the instance that reopens it, and the program's name stays.
TEST(ProgramList, AnEditTheVst24HostMakesAtAnyDelayAfterAProgramIsKept)
{
    PresetHome home(TS_VST3_BUNDLE, 100);
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    std::this_thread::sleep_for(1100ms); // past the wrapper's gate on early program selections
    int k = 0;
    for (const auto delay : {0ms, 10ms, 100ms, 500ms, 1000ms})
    {
        k = (k + 1) % kPresets;
        plugin.dispatch(vst2::effSetProgram, 0, k);
        std::this_thread::sleep_for(delay);
        const float edit = 0.05f + 0.1f * static_cast<float>(k);
        effect.setParameter(&effect, 0, edit);
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), edit) << delay.count() << " ms";
        // The wrapper's tick and the audio take it; the saved chunk then holds it.
        std::this_thread::sleep_for(200ms);
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), edit) << delay.count() << " ms, a tick later";
        // Edited, it is no program of the list, under the program's name: a host that records the
        // current program with the chunk and selects it again after restoring it selects nothing.
        const vst2::VstIntPtr recorded = plugin.dispatch(vst2::effGetProgram);
        EXPECT_EQ(recorded, -1) << delay.count() << " ms";
        EXPECT_EQ(programNameOf(plugin), "Preset " + std::to_string(k)) << delay.count() << " ms";
        const std::string chunk = settledChunkOf(plugin);
        Vst2Plugin fresh(TS_VST2_LIBRARY);
        restoreChunk(fresh, chunk);
        // The host selects the program it recorded after the chunk, as Ardour does, and later than
        // the wrapper's short gate after a restore.
        std::this_thread::sleep_for(300ms);
        fresh.dispatch(vst2::effSetProgram, 0, recorded);
        EXPECT_FLOAT_EQ(fresh.effect().getParameter(&fresh.effect(), 0), edit) << delay.count() << " ms";
        EXPECT_EQ(fresh.dispatch(vst2::effGetProgram), -1) << delay.count() << " ms: no program, edited";
        EXPECT_EQ(programNameOf(fresh), "Preset " + std::to_string(k)) << delay.count() << " ms";
    }
}

// A preset file's name is the file system's bytes, which need not be valid UTF-8 (a file copied from
// another system) and may hold characters outside the first plane: the list shows a readable name,
// and choosing it loads that very file; effGetProgram answers the program that was loaded.
TEST(ProgramList, APresetWhoseFileNameIsNoPlainUtf8IsLoadedWhenChosen)
{
    const std::vector<std::string> names = {"Caf\xe9", "Star \xf0\x9f\x8c\x9f", "Plain"};
    PresetHome home(TS_VST3_BUNDLE, 100, names);
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::AEffect& effect = plugin.effect();
    ASSERT_EQ(effect.numPrograms, 3);
    std::this_thread::sleep_for(1100ms); // past the wrapper's gate on early program selections
    for (int program = 0; program < 3; ++program)
    {
        char listed[vst2::kVstMaxProgNameLen + 1] = {};
        plugin.dispatch(vst2::effGetProgramNameIndexed, program, 0, listed);
        // Preset k of the home sets the level of program k, whatever order the list has.
        const auto k =
            static_cast<int>(std::find_if(names.begin(), names.end(),
                                          [&](const std::string& name)
                                          { return name.substr(0, 3) == std::string(listed).substr(0, 3); }) -
                             names.begin());
        ASSERT_LT(k, 3) << "listed as " << listed;
        plugin.dispatch(vst2::effSetProgram, 0, program);
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), program) << listed;
        EXPECT_FLOAT_EQ(effect.getParameter(&effect, 0), static_cast<float>(levelOf(k))) << listed;
    }
}

TEST(ProgramList, APresetFileAddedOrRemovedChangesTheVst24HostsProgramList)
{
    PresetHome home(TS_VST3_BUNDLE, 100);
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    ASSERT_EQ(plugin.programCount(), kPresets);
    // The effect changes its count on its own timer thread: read as a host reads it, when asked to.
    const auto listHas = [&](int32_t count)
    {
        for (int i = 0; i < 500 && plugin.programCount() != count; ++i)
        {
            std::this_thread::sleep_for(10ms);
        }
        return plugin.programCount() == count;
    };

    // The host is asked to read the list again (audioMasterUpdateDisplay) once it changed.
    const auto displayUpdatedSince = [&](int before)
    {
        for (int i = 0; i < 500 && plugin.updateDisplayRequests() <= before; ++i)
        {
            std::this_thread::sleep_for(10ms);
        }
        return plugin.updateDisplayRequests() > before;
    };
    const int beforeAdding = plugin.updateDisplayRequests();

    home.write("Zest", presetText(9, 100));
    EXPECT_TRUE(listHas(kPresets + 1));
    EXPECT_TRUE(displayUpdatedSince(beforeAdding));
    char name[vst2::kVstMaxProgNameLen + 1] = {};
    EXPECT_EQ(plugin.dispatch(vst2::effGetProgramNameIndexed, kPresets, 0, name), 1);
    EXPECT_STREQ(name, "Zest");

    const int beforeRemoving = plugin.updateDisplayRequests();
    std::filesystem::remove(home.folder() + "Preset 0.vstpreset");
    std::filesystem::remove(home.folder() + "Preset 1.vstpreset");
    EXPECT_TRUE(listHas(kPresets - 1));
    EXPECT_TRUE(displayUpdatedSince(beforeRemoving));
}

TEST(ProgramList, AProgramNameTheVst24HostGivesIsKeptWithTheChunk)
{
    PresetHome home(TS_VST3_BUNDLE, 100);
    std::string named;
    std::string unnamed;
    {
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        std::this_thread::sleep_for(1100ms); // past the wrapper's gate on early program selections
        plugin.dispatch(vst2::effSetProgram, 0, 2);
        ASSERT_TRUE(showsProgram(plugin.effect(), 2));
        EXPECT_EQ(programNameOf(plugin), "Preset 2");
        unnamed = settledChunkOf(plugin);

        plugin.dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>("My Take"));
        EXPECT_EQ(programNameOf(plugin), "My Take");
        // The loading of the program the host chose, a wrapper tick later, keeps the name.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(programNameOf(plugin), "My Take");
        char listed[vst2::kVstMaxProgNameLen + 1] = {};
        plugin.dispatch(vst2::effGetProgramNameIndexed, 2, 0, listed);
        EXPECT_STREQ(listed, "Preset 2") << "the list keeps its files' names";
        named = chunkOf(plugin);
    }
    const auto [namedProcessor, namedController] = partsOf(named);
    const auto [unnamedProcessor, unnamedController] = partsOf(unnamed);
    EXPECT_EQ(namedProcessor, unnamedProcessor)
        << "a reader that knows no names reads the same processor state";
    EXPECT_TRUE(unnamedController.empty()) << "without a name the chunk is as it always was";
    EXPECT_FALSE(namedController.empty());

    struct Case
    {
        const char* what;
        std::string chunk;
        std::string name;
    };
    const Case cases[] = {
        {"a chunk with the name", named, "My Take"},
        {"a chunk from before names", unnamed, ""},
        {"a controller part of a later version",
         wrapperChunk(namedProcessor, controllerStateBytes({"My Take"}).replace(4, 1, "") + "later"),
         "My Take"},
        {"a controller part that is not one", wrapperChunk(namedProcessor, "junk"), ""},
    };
    for (const Case& c : cases)
    {
        Vst2Plugin fresh(TS_VST2_LIBRARY);
        restoreChunk(fresh, c.chunk);
        EXPECT_TRUE(showsProgram(fresh.effect(), 2)) << c.what << ": the processor's state restored";
        if (c.name.empty())
        {
            EXPECT_NE(programNameOf(fresh), "My Take") << c.what;
        }
        else
        {
            EXPECT_EQ(programNameOf(fresh), c.name) << c.what;
        }
        EXPECT_EQ(partsOf(chunkOf(fresh)).second, c.name.empty() ? "" : controllerStateBytes({c.name}))
            << c.what;
    }

    // Choosing a program gives it its own name again; a long name is cut to what the host reads.
    Vst2Plugin fresh(TS_VST2_LIBRARY);
    restoreChunk(fresh, named);
    std::this_thread::sleep_for(1100ms);
    fresh.dispatch(vst2::effSetProgram, 0, 3);
    EXPECT_EQ(programNameOf(fresh), "Preset 3");
    ASSERT_TRUE(showsProgram(fresh.effect(), 3));
    EXPECT_TRUE(partsOf(chunkOf(fresh)).second.empty());
    char longName[40] = "A name far longer than hosts allow";
    fresh.dispatch(vst2::effSetProgramName, 0, 0, longName);
    EXPECT_EQ(programNameOf(fresh), std::string(longName, vst2::kVstMaxProgNameLen - 1));
}

// A VST 2.4 host asks for the program and its name after restoring a project: a state that is none
// of the listed presets is no program (-1, as no index of the list is) under the name it keeps,
// whether the instance showed a program before or not; a listed program chosen then is shown again.
TEST(ProgramList, ARestoredChunkThatIsNoListedPresetIsNoProgramOfTheVst24ListAndKeepsItsName)
{
    PresetHome home(TS_VST3_BUNDLE, 100);
    struct Case
    {
        const char* what;
        std::string controller;
        std::string name;
    };
    const Case cases[] = {
        {"the state's own name", "", "Tweaked"},
        {"a name the host gave", controllerStateBytes({"My Take"}), "My Take"},
    };
    for (const Case& c : cases)
    {
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        std::this_thread::sleep_for(1100ms); // past the wrapper's gate on early program selections
        plugin.dispatch(vst2::effSetProgram, 0, 2);
        ASSERT_EQ(plugin.dispatch(vst2::effGetProgram), 2);
        restoreChunk(plugin, wrapperChunk(processorState(unlistedPresetText(100)), c.controller));
        EXPECT_FLOAT_EQ(plugin.effect().getParameter(&plugin.effect(), 0), 0.45f) << c.what;
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), -1) << c.what;
        EXPECT_EQ(programNameOf(plugin), c.name) << c.what;
        char listed[vst2::kVstMaxProgNameLen + 1] = {};
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgramNameIndexed, 2, 0, listed), 1);
        EXPECT_STREQ(listed, "Preset 2") << "the list stays as it is";
        EXPECT_EQ(plugin.effect().numPrograms, kPresets);

        std::this_thread::sleep_for(300ms); // past the gate after a restored chunk
        plugin.dispatch(vst2::effSetProgram, 0, 3);
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), 3) << c.what;
        EXPECT_EQ(programNameOf(plugin), "Preset 3") << c.what;
    }

    Vst2Plugin fresh(TS_VST2_LIBRARY);
    restoreChunk(fresh, wrapperChunk(processorState(unlistedPresetText(100)), ""));
    EXPECT_EQ(fresh.dispatch(vst2::effGetProgram), -1) << "a fresh instance";
    EXPECT_EQ(programNameOf(fresh), "Tweaked");
}

// The program a host shows is the one whose values the instance holds, or none: a fresh instance
// whose defaults are no preset, or one without presets, is no program; a fresh instance whose
// defaults are a preset is that program, when the preset is small enough to be read whole with the
// list's heads: opening an instance never reads a large file through.
TEST(ProgramList, AFreshVst24InstanceIsTheProgramItsDefaultsAreOrNone)
{
    std::string defaults;
    {
        PresetHome empty(TS_VST3_BUNDLE, 100);
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        const float level = plugin.effect().getParameter(&plugin.effect(), 0);
        for (int k = 0; k < kPresets; ++k)
        {
            ASSERT_NE(level, static_cast<float>(levelOf(k))) << "the defaults are no preset";
        }
        defaults = chunkOf(plugin).substr(20); // the two sizes, then the processor's text length
    }
    struct Case
    {
        const char* what;
        int presets;         // of the five
        bool defaultsToo;    // a preset of the defaults, "State", listed after them
        std::size_t padding; // blank lines after its root element
        int32_t program;
    };
    const Case cases[] = {
        {"defaults that are no preset", kPresets, false, 0, -1},
        {"defaults that are a preset", kPresets, true, 0, kPresets},
        {"defaults that are a preset past a head's length", kPresets, true, preset_files::kPresetHeadBytes,
         -1},
        {"no presets", 0, false, 0, -1},
    };
    for (const Case& c : cases)
    {
        PresetHome home(TS_VST3_BUNDLE, 100, {});
        for (int k = 0; k < c.presets; ++k)
        {
            home.write("Preset " + std::to_string(k), presetText(k, 100));
        }
        if (c.defaultsToo)
        {
            home.write("State", defaults + std::string(c.padding, '\n'));
        }
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        EXPECT_EQ(plugin.dispatch(vst2::effGetProgram), c.program) << c.what;
    }
}

class Vst3ProgramList : public testing::Test
{
protected:
    PresetHome home{TS_LEVEL_TEST_BUNDLE, 300}; // handle 300: "Level 1"
    Vst3Module module{TS_LEVEL_TEST_BUNDLE};
    vst3::Ptr<HostContext> context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    AudioData input = generateSignal("noise", 64, 6000, kRate);
};

// The last samples of a render are the input at `level`: the level reached the patch.
void expectLevel(const AudioData& input, const AudioData& output, double level, const std::string& what)
{
    const std::size_t last = output.channels[0].size() - 1;
    EXPECT_NEAR(output.channels[0][last], input.channels[0][last] * level, 1e-6) << what;
}

// A VST3 host lists the preset files of its own user preset folder, the folder where the plug-in
// keeps its user presets (~/.vst3/presets/<vendor>/<plug-in>/): the plug-in offers it no second
// list, neither a unit's program list nor a program-change parameter, whose steps a host would list
// beside the files (Ardour did) and select again over a restored state. A VST 2.4 host, which scans
// no folder, has them as its programs.
TEST_F(Vst3ProgramList, AVst3HostFindsTheUserPresetsInItsOwnFolderAndInNoSecondList)
{
    EXPECT_NE(home.folder().find("/.vst3/presets/"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home.folder() + "Preset 0.vstpreset"));

    PluginInstance instance(module.factory(), *context.get());
    auto units = vst3::Ptr<vst3::IUnitInfo>::adopt(vst3::queryFace<vst3::IUnitInfo>(instance.controller()));
    ASSERT_TRUE(units);
    for (vst3::int32 i = 0; i < units->getUnitCount(); ++i)
    {
        vst3::UnitInfo unit{};
        ASSERT_EQ(units->getUnitInfo(i, unit), vst3::kResultOk);
        EXPECT_EQ(unit.programListId, vst3::kNoProgramListId) << "unit " << unit.id;
    }
    EXPECT_EQ(units->getProgramListCount(), 0);
    vst3::ProgramListInfo list{};
    EXPECT_NE(units->getProgramListInfo(0, list), vst3::kResultOk);
    for (vst3::int32 i = 0; i < instance.controller()->getParameterCount(); ++i)
    {
        vst3::ParameterInfo info{};
        ASSERT_EQ(instance.controller()->getParameterInfo(i, info), vst3::kResultOk);
        EXPECT_FALSE(info.flags & vst3::ParameterInfo::kIsProgramChange) << "parameter " << info.id;
    }
}

std::string controllerStateOf(PluginInstance& instance)
{
    return instance.saveState().controller;
}

// The state a listed preset's file holds, as a host loads the file.
PluginState presetFileState(int k, int handle)
{
    return {processorState(presetText(k, handle)), ""};
}

// Ardour, reopening a session, selects its record of the last program (by the program-change
// parameter it lists beside the files) and only then restores the state, while the program's
// values, reported as edits, are still queued for the processor; other hosts set the parameter
// after the state. A state with edits reopens with them, and under the program's name, whatever a
// host sets around it.
TEST_F(Vst3ProgramList, AStateWithEditsReopensWithThemWhateverTheHostSelectsAroundIt)
{
    PluginState edited;
    {
        PluginInstance instance(module.factory(), *context.get());
        instance.restoreState(presetFileState(1, 300)); // "Preset 1" from the host's list of files
        EXPECT_EQ(controllerStateOf(instance), "") << "the listed program has its own name";
        instance.controller()->setParamNormalized(0, 0.25); // Level 1 from 2 to 2.5
        RenderSettings settings;
        settings.changes = {{0, 0, 0.25}};
        render(instance, *context.get(), input, settings);
        edited = instance.saveState();
    }
    EXPECT_EQ(edited.controller, controllerStateBytes({"Preset 1"})) << "the edited program keeps its name";

    const double program1 = 0.25; // program 1 of five, as a host computes its step
    PluginInstance fresh(module.factory(), *context.get());
    fresh.controller()->setParamNormalized(kProgram, program1);
    fresh.restoreState(edited);
    fresh.controller()->setParamNormalized(kProgram, program1);
    RenderSettings settings;
    settings.changes = {{0, kProgram, program1}};
    const AudioData output = render(fresh, *context.get(), input, settings);
    EXPECT_NEAR(fresh.controller()->getParamNormalized(0), 0.25, 1e-6);
    expectLevel(input, output, 2.5 / 10.0, "the edit reaches the audio");
    EXPECT_EQ(controllerStateOf(fresh), controllerStateBytes({"Preset 1"}));
}

TEST_F(Vst3ProgramList, TheControllerKeepsAProgramNameWithItsStateUntilAProgramIsChosen)
{
    PluginState saved;
    {
        PluginInstance instance(module.factory(), *context.get());
        saved = instance.saveState();
    }
    EXPECT_TRUE(saved.controller.empty()) << "without a name the state is as it always was";

    struct Case
    {
        const char* what;
        std::string controller;
        std::string kept;
    };
    const Case cases[] = {
        {"a name", controllerStateBytes({"My Take"}), controllerStateBytes({"My Take"})},
        {"a later version's state", controllerStateBytes({"My Take"}).replace(4, 1, "\x05") + "later",
         controllerStateBytes({"My Take"})},
        {"no controller state", "", ""},
        {"a controller state that is not one", "junk", ""},
    };
    for (const Case& c : cases)
    {
        PluginInstance fresh(module.factory(), *context.get());
        fresh.restoreState({saved.processor, c.controller});
        EXPECT_EQ(controllerStateOf(fresh), c.kept) << c.what;
    }

    PluginInstance fresh(module.factory(), *context.get());
    fresh.restoreState({saved.processor, controllerStateBytes({"My Take"})});
    fresh.restoreState(presetFileState(2, 300));
    EXPECT_EQ(controllerStateOf(fresh), "") << "a program the host chose has its own name";
}
} // namespace
