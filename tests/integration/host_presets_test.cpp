// The command-line host as a preset tool on the built plug-in in both its forms: VST 2.4 program
// and bank files (of the VST 2.4 unique id or the plug-in id) and VST3 preset files load into the
// VST3 bundle and the VST 2.4 library alike, the VST3 preset files it writes name the plug-in, and a file
// made for another plug-in or holding a broken preset is refused with one line and exit code 1.

#include "engine/util/preset_text_limit.h"
#include "platform/testing/temp_folder.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/vstpreset_file.h"
#include "tools/halvane/halvane_design.h"
#include "tools/host/command_line.h"
#include "tools/host/state_file.h"
#include "tools/host/wave_file.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/memory_stream.h"
#include "vst/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace
{
using namespace preset_files;

struct Outcome
{
    int code;
    std::string err;
};

Outcome runHost(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = host::runHost(args, out, err);
    return {code, err.str()};
}

// A program file with `chunk`, as a VST 2.4 host saves one.
std::string programFileOfChunk(int32_t fxId, const std::string& chunk)
{
    std::string bytes = "CcnK";
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(52 + chunk.size()));
    bytes += "FPCh";
    for (const int32_t word : {1, fxId, 1, 1})
        appendBigEndian<int32_t>(bytes, word);
    bytes.append(28, '\0');
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(chunk.size()));
    return bytes + chunk;
}

// A program file with the VST 2.4 wrapper's chunk of `state`.
std::string programFile(int32_t fxId, const std::string& state)
{
    return programFileOfChunk(fxId, wrapperChunk(state, ""));
}

// A bank file with the same chunk.
std::string bankFile(int32_t fxId, const std::string& state)
{
    std::string bytes = "CcnK";
    const std::string chunk = wrapperChunk(state, "");
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(152 + chunk.size()));
    bytes += "FBCh";
    for (const int32_t word : {1, fxId, 1, 1})
        appendBigEndian<int32_t>(bytes, word);
    bytes.append(128, '\0');
    appendBigEndian<int32_t>(bytes, static_cast<int32_t>(chunk.size()));
    return bytes + chunk;
}

std::string stateOf(const std::string& text)
{
    std::string state;
    appendLittleEndian<int32_t>(state, static_cast<int32_t>(text.size()));
    return state + text;
}

double rmsOfSecondHalf(const std::vector<float>& samples)
{
    double sum = 0.0;
    const std::size_t half = samples.size() / 2;
    for (std::size_t i = half; i < samples.size(); ++i)
        sum += double{samples[i]} * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - half));
}

class HostPresets : public ::testing::Test
{
protected:
    HostPresets()
    {
        // A preset of the plug-in with "Level 1" (parameter 0) at 0, saved by the host itself.
        const Outcome saved =
            runHost({"render", TS_VST3_BUNDLE, "--signal", "silence", "--frames", "512", "--set", "0=0@0",
                     "--quiet", "--save-preset", path("saved.vstpreset")});
        EXPECT_EQ(saved.code, 0) << saved.err;
        const auto contents = readVstPreset(path("saved.vstpreset"));
        if (contents)
            presetText = contents->text;
        host::Vst2Plugin plugin(TS_VST2_LIBRARY);
        uniqueId = plugin.effect().uniqueID;
        // The plug-in id its states name (eight hexadecimal digits).
        const std::size_t id = presetText.find("pluginId=\"");
        if (id != std::string::npos)
            pluginId = static_cast<int32_t>(std::stoul(presetText.substr(id + 10, 8), nullptr, 16));
    }
    std::string path(const std::string& name) const { return folder.path() + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        EXPECT_TRUE(writePresetFileBytes(path(name), bytes));
        return path(name);
    }
    Outcome render(const std::string& plugin, const std::string& preset, const std::string& out)
    {
        return runHost({"render", plugin, "--signal", "sine", "--frames", "9600", "--quiet", "--load-preset",
                        preset, "--out", out});
    }

    platform::testing_support::TempFolder folder;
    std::string presetText;
    int32_t uniqueId = 0;
    int32_t pluginId = 0;
};
} // namespace

TEST_F(HostPresets, VstPresetFilesNameThePluginItsVendorAndItsSubCategories)
{
    ASSERT_FALSE(presetText.empty());
    const std::string bytes = readPresetFileBytes(path("saved.vstpreset")).value_or("");
    for (const char* attribute :
         {R"(id="PlugInName" value="Halvane 64X")", R"(id="PlugInVendor" value="Brindlewood")",
          R"(id="PlugInCategory" value="Fx")"})
        EXPECT_NE(bytes.find(attribute), std::string::npos) << attribute;
}

TEST_F(HostPresets, ProgramAndBankFilesLoadIntoEitherFormOfThePlugin)
{
    ASSERT_FALSE(presetText.empty());
    const std::string state = stateOf(presetText);
    ASSERT_NE(pluginId, 0);
    ASSERT_NE(pluginId, uniqueId);
    // Program and bank files carry the VST 2.4 unique id, or the plug-in id as the plug-in's own
    // preset commands accept it.
    const std::string files[] = {write("a.fxp", programFile(uniqueId, state)),
                                 write("a.fxb", bankFile(uniqueId, state)),
                                 write("id.fxp", programFile(pluginId, state)),
                                 write("id.fxb", bankFile(pluginId, state)), path("saved.vstpreset")};
    for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
        for (const std::string& file : files)
        {
            const std::string out = path("out.wav");
            const Outcome outcome = render(plugin, file, out);
            ASSERT_EQ(outcome.code, 0) << plugin << " " << file << ": " << outcome.err;
            const host::AudioData audio = host::readWave(out);
            ASSERT_GE(audio.channels.size(), 2u);
            // "Level 1" at 0 silences channel 1; channel 2 plays on.
            EXPECT_LT(rmsOfSecondHalf(audio.channels[0]), 0.01 * rmsOfSecondHalf(audio.channels[1]))
                << plugin << " " << file;
        }
}

// The files the plug-in's own Load Preset takes load here too: a property list, a VST3 preset saved
// under a program file's name, and a VST 2.4 host's program file of the wrapper's chunk, which
// carries the controller's state after the processor's.
TEST_F(HostPresets, EveryFileTheEditorLoadsLoadsHereToo)
{
    ASSERT_FALSE(presetText.empty());
    const std::string vstPreset = readPresetFileBytes(path("saved.vstpreset")).value_or("");
    ASSERT_FALSE(vstPreset.empty());
    // The program a VST 2.4 host saves of the plug-in, "Level 1" at 0: the controller's state (the
    // program's name) follows the processor's in its chunk.
    std::string hostProgram;
    {
        host::Vst2Plugin saved(TS_VST2_LIBRARY);
        saved.effect().setParameter(&saved.effect(), 0, 0.0f);
        char name[] = "Lead";
        saved.dispatch(vst2::effSetProgramName, 0, 0, name);
        void* data = nullptr;
        const auto size = saved.dispatch(vst2::effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 16);
        const std::string chunk(static_cast<const char*>(data), static_cast<std::size_t>(size));
        const auto states = splitWrapperChunk(chunk);
        ASSERT_TRUE(states);
        ASSERT_FALSE(states->controller.empty());
        hostProgram = programFileOfChunk(uniqueId, chunk);
    }
    const std::string cases[] = {
        write("Sound.aupreset", auPresetXml("Sound", presetText)),
        write("vst3.fxp", vstPreset),
        write("host.fxp", hostProgram),
    };
    for (const std::string& file : cases)
        for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
        {
            const std::string out = path("out.wav");
            const Outcome outcome = render(plugin, file, out);
            ASSERT_EQ(outcome.code, 0) << plugin << " " << file << ": " << outcome.err;
            const host::AudioData audio = host::readWave(out);
            ASSERT_GE(audio.channels.size(), 2u);
            EXPECT_LT(rmsOfSecondHalf(audio.channels[0]), 0.01 * rmsOfSecondHalf(audio.channels[1]))
                << plugin << " " << file;
        }
}

// A file that cannot be read is refused with the system's own reason, on every road a render reads
// a preset or a state by, into either form of the plug-in.
TEST_F(HostPresets, AFileThatCannotBeReadIsRefusedWithTheSystemsReason)
{
    const std::string missing = path("missing.fxp");
#ifndef _WIN32
    const std::string reason = std::generic_category().message(ENOENT);
#endif
    for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
        for (const char* road : {"--load-preset", "--load-state"})
        {
            const Outcome outcome = runHost({"render", plugin, "--signal", "silence", "--frames", "64",
                                             "--quiet", road, missing, "--out", path("never.wav")});
            EXPECT_EQ(outcome.code, 1) << plugin << " " << road;
            const std::size_t named = outcome.err.find(missing);
            const std::size_t said = outcome.err.find("cannot be read: ", named);
            ASSERT_TRUE(named != std::string::npos && said != std::string::npos)
                << plugin << " " << road << ": " << outcome.err;
            const std::string why = outcome.err.substr(said + 16);
            EXPECT_GT(why.size(), 2u) << outcome.err;
#ifndef _WIN32
            EXPECT_EQ(why, reason + "\n") << plugin << " " << road;
#endif
        }
}

TEST_F(HostPresets, ForeignOrBrokenPresetsAreRefusedWithOneLine)
{
    ASSERT_FALSE(presetText.empty());
    const uint8_t otherClass[16] = {1, 2, 3};
    const struct
    {
        const char* what;
        std::string file;
    } cases[] = {
        {"program of another plug-in", write("other.fxp", programFile(uniqueId ^ 1, stateOf(presetText)))},
        {"bank of another plug-in", write("other.fxb", bankFile(uniqueId + 7, stateOf(presetText)))},
        {"program with broken XML",
         write("broken.fxp", programFile(uniqueId, stateOf("<Preset><Param id=")))},
        {"bank whose chunk is no state", write("odd.fxb", bankFile(uniqueId, "not a state"))},
        {"program with parameters only", write("params.fxp", "CcnK" + std::string(56, '\0'))},
        {"VST3 preset of another class",
         write("other.vstpreset", vstPresetBytes(otherClass, {}, presetText))},
    };
    for (const auto& c : cases)
        for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
        {
            const Outcome outcome = render(plugin, c.file, path("refused.wav"));
            EXPECT_EQ(outcome.code, 1) << c.what << " (" << plugin << ")";
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
                << c.what << ": " << outcome.err;
            EXPECT_TRUE(outcome.err.starts_with("ts_host: ")) << outcome.err;
        }

    // A VST3 preset of this plug-in whose text is broken, and one that is no file of ours at all.
    std::string broken = readPresetFileBytes(path("saved.vstpreset")).value_or("");
    const std::size_t text = broken.find("<Preset");
    ASSERT_NE(text, std::string::npos);
    broken.replace(text, 7, "<Prese>");
    for (const std::string& file : {write("broken.vstpreset", broken), write("wave.vstpreset", "RIFF")})
        for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
        {
            const Outcome outcome = render(plugin, file, path("refused.wav"));
            EXPECT_EQ(outcome.code, 1) << plugin << " " << file;
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        }
}

// One rule for what a preset is, in every file form and both forms of the plug-in, as the editor
// has it: a text whose root is not a preset, that names another plug-in's id or an id that is no
// number, or that holds two root elements is refused with one line that says why.
TEST_F(HostPresets, TextsThatAreNoPresetOfThePluginAreRefusedWithWhy)
{
    ASSERT_FALSE(presetText.empty());
    char otherId[16];
    std::snprintf(otherId, sizeof otherId, "%08x", static_cast<unsigned>(pluginId ^ 1));
    std::string foreign = presetText;
    foreign.replace(foreign.find("pluginId=\"") + 10, 8, otherId);
    std::string noNumber = presetText;
    noNumber.replace(noNumber.find("pluginId=\"") + 10, 8, "zzzzzzzz");
    const struct
    {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"another root element", "<Foo><Bar val=\"1\"/></Foo>",
         "holds no preset (its root element is <Foo>)"},
        {"another plug-in's id", foreign, "is a preset of another plug-in"},
        {"an id that is no number", noNumber, "holds a preset whose plug-in id is no number"},
        {"two root elements", presetText + "<Preset/>", "holds a preset of more than one root element"},
    };
    uint8_t classId[16];
    {
        const auto saved = readPresetFileBytes(path("saved.vstpreset")).value_or("");
        ASSERT_TRUE(readVstPresetBytes(saved));
        // The header holds the id in text order; the writer takes it in memory order.
        vst3::char8 textOrder[16];
        for (int i = 0; i < 16; ++i)
            textOrder[i] = static_cast<vst3::char8>(std::stoul(
                readVstPresetBytes(saved)->classId.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
        const vst3::Uid memoryOrder = vst3::uidFromTextOrder(textOrder);
        for (int i = 0; i < 16; ++i)
            classId[i] = static_cast<uint8_t>(memoryOrder.bytes[i]);
    }
    for (const auto& c : cases)
    {
        const std::string files[] = {
            write("refused.aupreset", auPresetXml("p", c.text)),
            write("refused.fxp", programFile(uniqueId, stateOf(c.text))),
            write("refused.fxb", bankFile(uniqueId, stateOf(c.text))),
            write("refused.vstpreset", vstPresetBytes(classId, {}, c.text)),
            write("refused.xmlpreset", c.text),
        };
        for (const std::string& file : files)
            for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
            {
                const Outcome outcome = render(plugin, file, path("refused.wav"));
                EXPECT_EQ(outcome.code, 1) << c.what << " in " << file << " (" << plugin << ")";
                EXPECT_EQ(outcome.err.rfind("ts_host: " + file + " " + c.why, 0), 0u)
                    << c.what << " (" << plugin << "): " << outcome.err;
                EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
            }
    }
}

// One limit for a preset text on every road: a file whose text is one byte over it is refused with
// one line, in each file form and both forms of the plug-in, while the same text one byte shorter
// plays; a file larger than any text with its framing is refused from its size, unread.
TEST_F(HostPresets, APresetTextOverTheLimitIsRefusedAndOneAtTheLimitPlays)
{
    ASSERT_FALSE(presetText.empty());
    const std::size_t end = presetText.rfind("</Preset>");
    ASSERT_NE(end, std::string::npos);
    const auto padded = [&](std::size_t size)
    {
        std::string text = presetText;
        text.insert(end, size - presetText.size(), ' ');
        return text;
    };
    const std::string vstPreset = readPresetFileBytes(path("saved.vstpreset")).value_or("");
    const auto saved = readVstPresetBytes(vstPreset);
    ASSERT_TRUE(saved);
    const auto ownVstPreset = [&](const std::string& text)
    {
        const uint8_t anyClass[16] = {};
        std::string bytes = vstPresetBytes(anyClass, {}, text);
        bytes.replace(8, saved->classId.size(), saved->classId); // the plug-in's own class
        return bytes;
    };
    for (const std::size_t size : {kMaxPresetTextBytes, kMaxPresetTextBytes + 1})
    {
        const std::string text = padded(size);
        const bool over = size > kMaxPresetTextBytes;
        const std::string files[] = {write("big.fxp", programFile(uniqueId, stateOf(text))),
                                     write("big.vstpreset", ownVstPreset(text))};
        for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
            for (const std::string& file : files)
            {
                const Outcome outcome = render(plugin, file, path("big.wav"));
                EXPECT_EQ(outcome.code, over ? 1 : 0)
                    << size << " " << plugin << " " << file << ": " << outcome.err;
                if (over)
                {
                    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
                }
            }
    }

    const std::string huge = path("huge.vstpreset");
    std::ofstream(huge, std::ios::binary) << vstPreset;
    std::filesystem::resize_file(huge, kMaxPresetFileBytes + 1); // sparse: nothing to read past the size
    const Outcome outcome = render(TS_VST3_BUNDLE, huge, path("huge.wav"));
    EXPECT_EQ(outcome.code, 1) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

// Every road a preset takes into either form of the plug-in holds a list's number to its items, and
// takes nothing from a value that is no number: "Bank 1 Shape" (8 items) at 99 plays as its last
// item, at -3 as its first, and at "1x", like "Level 1" at "abc" or "", as though the file had not
// named it.
TEST_F(HostPresets, EveryFileHoldsAListValueToItsItemsAndTakesNothingFromTextThatIsNoNumber)
{
    ASSERT_FALSE(presetText.empty());
    ASSERT_NE(pluginId, 0);
    const std::string vstPreset = readPresetFileBytes(path("saved.vstpreset")).value_or("");
    const auto saved = readVstPresetBytes(vstPreset);
    ASSERT_TRUE(saved);
    const Outcome stateSaved = runHost({"render", TS_VST3_BUNDLE, "--signal", "silence", "--frames", "16",
                                        "--quiet", "--save-state", path("saved.state")});
    ASSERT_EQ(stateSaved.code, 0) << stateSaved.err;
    const host::PluginState savedState = host::readStateFile(path("saved.state"));

    const auto handleOf = [](int tag)
    { return halvane::parameterOfTag(halvane::buildHalvanePatch(), tag).handle; };
    const int shape = handleOf(halvane::bankShapeParameter(0));
    const int level = handleOf(halvane::levelParameter(0));
    char id[16];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(pluginId));
    const auto textWith = [&](int handle, const std::string& value)
    {
        return std::string("<?xml version=\"1.0\" ?>\n<Preset pluginId=\"") + id + "\">\n <Param id=\"" +
               std::to_string(handle) + "\" val=\"" + value + "\" />\n</Preset>\n";
    };
    // The command-line options that load a text on each road.
    const struct
    {
        const char* name;
        bool vst2; // a road into the VST 2.4 library as well
        std::function<std::vector<std::string>(const std::string& text)> options;
    } roads[] = {
        {"fxp", true,
         [&](const std::string& text) {
             return std::vector<std::string>{"--load-preset",
                                             write("v.fxp", programFile(uniqueId, stateOf(text)))};
         }},
        {"fxb", true,
         [&](const std::string& text) {
             return std::vector<std::string>{"--load-preset",
                                             write("v.fxb", bankFile(uniqueId, stateOf(text)))};
         }},
        {"aupreset", true,
         [&](const std::string& text) {
             return std::vector<std::string>{"--load-preset", write("v.aupreset", auPresetXml("v", text))};
         }},
        {"vstpreset", true,
         [&](const std::string& text)
         {
             const uint8_t anyClass[16] = {};
             std::string bytes = vstPresetBytes(anyClass, {}, text);
             bytes.replace(8, saved->classId.size(), saved->classId); // the plug-in's own class
             return std::vector<std::string>{"--load-preset", write("v.vstpreset", bytes)};
         }},
        {"state", false,
         [&](const std::string& text)
         {
             host::writeStateFile(path("v.state"), {stateOf(text), savedState.controller});
             return std::vector<std::string>{"--load-state", path("v.state")};
         }},
    };
    const auto firstChannel = [&](const std::string& plugin, const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"render", plugin, "--signal", "sine", "--frames", "2400", "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--out", path("v.wav")});
        const Outcome outcome = runHost(args);
        EXPECT_EQ(outcome.code, 0) << plugin << ": " << outcome.err;
        const host::AudioData audio = host::readWave(path("v.wav"));
        return audio.channels.empty() ? std::vector<float>() : audio.channels[0];
    };
    for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
    {
        const std::vector<float> last = firstChannel(plugin, roads[0].options(textWith(shape, "7")));
        const std::vector<float> first = firstChannel(plugin, roads[0].options(textWith(shape, "0")));
        const std::vector<float> unnamed = firstChannel(plugin, {});
        ASSERT_NE(first, last);
        const struct
        {
            int handle;
            const char* value;
            const std::vector<float>& like;
        } cases[] = {{shape, "99", last},
                     {shape, "-3", first},
                     {shape, "1x", unnamed},
                     {level, "abc", unnamed},
                     {level, "", unnamed}};
        for (const auto& road : roads)
        {
            if (plugin == std::string(TS_VST2_LIBRARY) && !road.vst2)
                continue;
            for (const auto& c : cases)
                EXPECT_TRUE(firstChannel(plugin, road.options(textWith(c.handle, c.value))) == c.like)
                    << plugin << " " << road.name << " \"" << c.value << '"';
        }
    }
}

// One rule for one text: a state's text (a VST3 host's setState and setComponentState, a VST 2.4
// host's effSetChunk, ts_host --load-state, in both forms) is taken or refused as the same text in
// every kind of preset file is. A text that names another plug-in's id is applied on none of them;
// one that names this plug-in's, or none, on all.
TEST_F(HostPresets, EveryRoadOfAStateOrAPresetTakesAnotherPluginsTextNowhere)
{
    ASSERT_NE(pluginId, 0);
    const int level =
        halvane::buildHalvanePatch().parameters[static_cast<size_t>(halvane::levelParameter(0))].handle;
    char own[16], upper[16], other[16];
    std::snprintf(own, sizeof own, "%08x", static_cast<unsigned>(pluginId));
    std::snprintf(upper, sizeof upper, "%08X", static_cast<unsigned>(pluginId));
    std::snprintf(other, sizeof other, "%08x", static_cast<unsigned>(pluginId) ^ 0x10u);
    const std::string param = "<Param id=\"" + std::to_string(level) + "\" val=\"3\" />";
    const auto root = [&](const std::string& name, const std::string& id)
    { return "<" + name + (id.empty() ? "" : " pluginId=\"" + id + "\"") + ">" + param + "</" + name + ">"; };
    const struct
    {
        const char* what;
        std::string text;
        bool taken;
    } cases[] = {
        {"its own id", root("Preset", own), true},
        {"its own id in capitals", root("Preset", upper), true},
        {"no id", root("Preset", ""), true},
        {"the older root, its own id", root("Parameters", own), true},
        {"another plug-in's id", root("Preset", other), false},
        {"the older root, another id", root("Parameters", other), false},
        {"an id that is no number", root("Preset", "plug-in"), false},
        {"two roots", root("Preset", own) + "<Preset/>", false},
        {"another root", root("Patch", own), false},
    };
    const std::string savedLevel = "id=\"" + std::to_string(level) + "\" val=\"3\"";
    const auto holdsLevel3 = [&](const std::string& processorState)
    {
        const auto text = presetTextOfState(processorState);
        return text && text->find(savedLevel) != std::string::npos;
    };
    const Outcome stateSaved = runHost({"render", TS_VST3_BUNDLE, "--signal", "silence", "--frames", "16",
                                        "--quiet", "--save-state", path("saved.state")});
    ASSERT_EQ(stateSaved.code, 0) << stateSaved.err;
    const std::string controllerState = host::readStateFile(path("saved.state")).controller;
    static host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string state = stateOf(c.text);
        // VST3: the processor's and the controller's doors.
        {
            host::PluginInstance instance(module.factory(), *context.get());
            const auto stream = [&]
            { return vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(state)); };
            EXPECT_EQ(instance.component()->setState(stream().get()) == vst3::kResultOk, c.taken)
                << "setState";
            EXPECT_EQ(instance.controller()->setComponentState(stream().get()) == vst3::kResultOk, c.taken)
                << "setComponentState";
            EXPECT_EQ(holdsLevel3(instance.saveState().processor), c.taken) << "the VST3 state after";
        }
        // VST 2.4: the chunk.
        {
            host::Vst2Plugin plugin(TS_VST2_LIBRARY);
            std::string chunk = wrapperChunk(state, "");
            plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());
            void* data = nullptr;
            const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
            ASSERT_GT(size, 0);
            const auto states = splitWrapperChunk(
                std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)));
            ASSERT_TRUE(states);
            EXPECT_EQ(holdsLevel3(std::string(states->component)), c.taken) << "effSetChunk";
        }
        // ts_host: a state file and every kind of preset file, into both forms.
        host::writeStateFile(path("c.state"), {state, controllerState});
        const uint8_t anyClass[16] = {};
        std::string vstPreset = vstPresetBytes(anyClass, {}, c.text);
        const auto saved = readVstPresetBytes(readPresetFileBytes(path("saved.vstpreset")).value_or(""));
        ASSERT_TRUE(saved);
        vstPreset.replace(8, saved->classId.size(), saved->classId); // the plug-in's own class
        const struct
        {
            const char* option;
            std::string file;
            bool vst2;
        } roads[] = {
            {"--load-state", path("c.state"), true},
            {"--load-preset", write("c.fxp", programFile(uniqueId, state)), true},
            {"--load-preset", write("c.fxb", bankFile(uniqueId, state)), true},
            {"--load-preset", write("c.aupreset", auPresetXml("c", c.text)), true},
            {"--load-preset", write("c.vstpreset", vstPreset), false},
        };
        for (const char* plugin : {TS_VST3_BUNDLE, TS_VST2_LIBRARY})
        {
            for (const auto& road : roads)
            {
                if (plugin == std::string(TS_VST2_LIBRARY) && !road.vst2)
                    continue;
                std::remove(path("after.state").c_str());
                const Outcome outcome =
                    runHost({"render", plugin, "--signal", "silence", "--frames", "16", "--quiet",
                             road.option, road.file, "--save-state", path("after.state")});
                EXPECT_EQ(outcome.code, c.taken ? 0 : 1) << plugin << " " << road.file << ": " << outcome.err;
                if (c.taken && outcome.code == 0)
                {
                    EXPECT_TRUE(holdsLevel3(host::readStateFile(path("after.state")).processor))
                        << plugin << " " << road.file;
                }
                else if (!c.taken)
                {
                    EXPECT_NE(outcome.err.find(road.file), std::string::npos) << outcome.err;
                }
            }
        }
    }
}
