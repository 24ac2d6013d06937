// The preset file commands of the built plug-in's editor, run as a user runs them: a right click on
// the panel, the command chosen in the context menu with real X events, the platform file chooser
// (a stand-in zenity that answers a path after a while, the session bus out of reach) answering
// from the host's run loop; then the file written, read back, and the parameters restored.

// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/testing/fake_file_chooser_portal.h"
#include "hosting/testing/scoped_env.h"
#include "hosting/testing/silent_session_bus.h"
#include "hosting/testing/xvfb_display.h"
#include "platform/testing/temp_folder.h"
#include "tests/integration/testing/host_editor.h"
#include "tests/integration/testing/library_loaded.h"

#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/text.h"

#include "engine/util/utf8.h"
#include "plugin/preset_files/bank_file.h"
#include "plugin/preset_files/byte_order.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/vstpreset_file.h"
#include "tools/host/window_pixels.h"

#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace preset_commands_test
{

namespace
{
using namespace vst3;
namespace fs = std::filesystem;
using hosting_testing::ScopedEnv;
using hosting_testing::TestDisplay;
using hosting_testing::testDisplayName;
using integration_testing::attachEditorView;
using integration_testing::HostEditor;
using integration_testing::openEditorView;

// A point on the panel's margin, outside every control, and the menu's item height.
constexpr int kPanelMarginX = 4;
constexpr int kPanelMarginY = 4;
constexpr int kItemHeight = 20;
// The context menu's preset commands, in their order at its top.
enum MenuItem
{
    kLoadPreset,
    kSavePreset,
    kImportBank,
    kExportBank,
};

ParamID parameterId(IEditController& controller, const std::string& title)
{
    ParameterInfo info{};
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
        if (controller.getParameterInfo(i, info) == kResultOk && encodeUtf8(textView(info.title)) == title)
            return info.id;
    return 0;
}

class PresetCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display) << "no X display for the test";
        // The stand-in chooser prints the path the test left in its answer file.
        const std::string script = programs.path() + "/zenity";
        std::ofstream(script) << "#!/bin/sh\n/bin/sleep 0.2\n/bin/cat '" << answerFile() << "'\n";
        chmod(script.c_str(), 0755);
    }
    std::string answerFile() const { return programs.path() + "/answer"; }
    // The user preset folder of the home folder the test set.
    std::string userFolder() const { return home.path() + "/.vst3/presets/Brindlewood/Halvane 64X/"; }

    // Right-clicks the panel's margin, clicks `item` of the menu that opens and has the chooser
    // answer `path`.
    void runCommand(MenuItem item, const std::string& path)
    {
        std::ofstream(answerFile()) << path << '\n';
        display.movePointer(kPanelMarginX, kPanelMarginY);
        idle();
        display.button(3, true);
        idle();
        display.button(3, false);
        const std::optional<XWindowAttributes> menu = waitForMenu();
        ASSERT_TRUE(menu) << "no context menu opened";
        display.movePointer(menu->x + menu->width / 2, menu->y + item * kItemHeight + kItemHeight / 2);
        idle();
        display.button(1, true);
        idle();
        display.button(1, false);
        idle();
    }
    // The host's loop for 100 ms.
    void idle()
    {
        context->runUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    bool runUntil(const std::function<bool()>& done)
    {
        return context->runUntil(done, std::chrono::milliseconds(5000));
    }
    // Opens the editor of `controller` in the test's host window and waits until its panel shows.
    ::testing::AssertionResult openDrawnEditor(IEditController& controller)
    {
        if (!openEditorView(controller, display, editor) || !attachEditorView(*context.get(), editor))
        {
            return ::testing::AssertionFailure() << "the editor did not open";
        }
        const bool drawn = runUntil(
            [&]
            {
                return host::capture(display.get(), editor.parent, editor.size.getWidth(),
                                     editor.size.getHeight())
                           .colourCount() > 8;
            });
        return drawn ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << "the panel never showed";
    }
    // Closes the editor as a host does: the view taken from its frame and released, then the host's
    // window destroyed.
    void closeEditor()
    {
        EXPECT_EQ(editor.view->removed(), kResultOk);
        EXPECT_EQ(editor.view->setFrame(nullptr), kResultOk);
        editor.view.reset();
        XDestroyWindow(display.get(), editor.parent);
        XSync(display.get(), False);
    }
    // Closes the box that tells of a refusal with Escape, as a user does; false when none opened.
    bool closeBox()
    {
        if (!runUntil([&] { return topPopup().has_value(); }))
            return false;
        display.key(XK_Escape, true);
        display.key(XK_Escape, false);
        return runUntil([&] { return !topPopup().has_value(); });
    }
    // The menu: the topmost mapped override-redirect window on the root other than the editor's.
    std::optional<XWindowAttributes> waitForMenu()
    {
        std::optional<XWindowAttributes> found;
        runUntil(
            [&]
            {
                found = topPopup();
                return found.has_value();
            });
        return found;
    }
    std::optional<XWindowAttributes> topPopup()
    {
        Window root = 0, parentOut = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parentOut, &children, &count);
        std::optional<XWindowAttributes> found;
        for (unsigned int i = count; i-- > 0 && !found;)
        {
            XWindowAttributes a{};
            if (children[i] != editor.parent && XGetWindowAttributes(display.get(), children[i], &a) &&
                a.map_state == IsViewable && a.override_redirect)
                found = a;
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    TestDisplay display;
    platform::testing_support::TempFolder home;
    platform::testing_support::TempFolder programs;
    platform::testing_support::TempFolder files;
    ScopedEnv displayName{"DISPLAY", testDisplayName()};
    ScopedEnv homeFolder{"HOME", home.path()};
    ScopedEnv path{"PATH", programs.path()};
    ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
    Ptr<host::HostContext> context = Ptr<host::HostContext>::adopt(new host::HostContext);
    // The plug-in goes after its editor.
    std::unique_ptr<host::Vst3Module> module;
    std::unique_ptr<host::PluginInstance> instance;
    HostEditor editor;
};
} // namespace

TEST_F(PresetCommands, EachFileCommandOfTheContextMenuWritesOrRestoresTheParameters)
{
    module = std::make_unique<host::Vst3Module>(TS_VST3_BUNDLE);
    instance = std::make_unique<host::PluginInstance>(module->factory(), *context.get());
    IEditController& controller = *instance->controller();
    const ParamID rate = parameterId(controller, "LFO 2 Rate");
    ASSERT_NE(rate, 0u);
    ASSERT_TRUE(openDrawnEditor(controller));
    constexpr double kSaved = 0.25, kOther = 0.75;
    const auto rateIs = [&](double value)
    { return std::abs(controller.getParamNormalized(rate) - value) < 1e-6; };

    // Save Preset into the user preset folder, then Load Preset from it.
    const std::string preset = userFolder() + "Slow.vstpreset";
    controller.setParamNormalized(rate, kSaved);
    runCommand(kSavePreset, preset);
    ASSERT_TRUE(runUntil([&] { return fs::exists(preset); })) << "Save Preset wrote nothing";
    const auto written = preset_files::readVstPreset(preset);
    ASSERT_TRUE(written);
    EXPECT_NE(written->text.find("<Preset"), std::string::npos);
    controller.setParamNormalized(rate, kOther);
    runCommand(kLoadPreset, preset);
    EXPECT_TRUE(runUntil([&] { return rateIs(kSaved); })) << "Load Preset restored nothing";

    // The same preset under another plug-in's class id (the header's last digit) is not applied,
    // as ts_host refuses it: its handles would mean other parameters.
    std::string foreign = preset_files::readPresetFileBytes(preset).value_or("");
    ASSERT_GT(foreign.size(), 40u);
    foreign[39] = foreign[39] == '0' ? '1' : '0';
    const std::string other = files.path() + "/Other.vstpreset";
    ASSERT_TRUE(preset_files::writePresetFileBytes(other, foreign));
    controller.setParamNormalized(rate, kOther);
    runCommand(kLoadPreset, other);
    EXPECT_FALSE(context->runUntil([&] { return rateIs(kSaved); }, std::chrono::milliseconds(1500)))
        << "a preset of another class was applied";
    EXPECT_TRUE(rateIs(kOther));
    EXPECT_TRUE(closeBox()) << "no box told of the refusal";

    // A VST 2.4 host's program file of the plug-in: the wrapper's chunk carries the controller's
    // state (the program's name) after the processor's. Load Preset takes it, as ts_host does.
    const std::string hostBank = files.path() + "/Host Bank.fxb";
    {
        host::Vst2Plugin vst2(TS_VST2_LIBRARY);
        const std::vector<std::string> names = vst2.parameterNames();
        const auto index = std::find(names.begin(), names.end(), "LFO 2 Rate") - names.begin();
        ASSERT_LT(index, static_cast<std::ptrdiff_t>(names.size()));
        vst2.effect().setParameter(&vst2.effect(), static_cast<int32_t>(index), static_cast<float>(kSaved));
        char name[] = "Slow";
        vst2.dispatch(vst2::effSetProgramName, 0, 0, name);
        void* data = nullptr;
        const auto size = vst2.dispatch(vst2::effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 16);
        const std::string chunk(static_cast<const char*>(data), static_cast<std::size_t>(size));
        const auto states = preset_files::splitWrapperChunk(chunk);
        ASSERT_TRUE(states);
        ASSERT_FALSE(states->controller.empty());
        // A VST 2.4 host's file of the chunk: a program ("FPCh", a 28-byte name) or a bank ("FBCh",
        // 128 bytes reserved).
        const auto hostFile = [&](const char* kind, std::size_t reserved)
        {
            std::string file = "CcnK";
            preset_files::appendBigEndian<int32_t>(file, static_cast<int32_t>(24 + reserved + chunk.size()));
            file += kind;
            for (const int32_t word : {1, vst2.effect().uniqueID, 1, 1})
                preset_files::appendBigEndian<int32_t>(file, word);
            file.append(reserved, '\0');
            preset_files::appendBigEndian<int32_t>(file, static_cast<int32_t>(chunk.size()));
            return file + chunk;
        };
        const std::string hostProgram = files.path() + "/Host.fxp";
        ASSERT_TRUE(preset_files::writePresetFileBytes(hostProgram, hostFile("FPCh", 28)));
        controller.setParamNormalized(rate, kOther);
        runCommand(kLoadPreset, hostProgram);
        EXPECT_TRUE(runUntil([&] { return rateIs(kSaved); })) << "Load Preset refused a host's program";

        // The bank a VST 2.4 host saves of the plug-in holds the same chunk: Import Bank adds it to
        // the user presets under the file's name.
        ASSERT_TRUE(preset_files::writePresetFileBytes(hostBank, hostFile("FBCh", 128)));
    }
    const std::string imported = userFolder() + "Host Bank.vstpreset";
    runCommand(kImportBank, hostBank);
    ASSERT_TRUE(runUntil([&] { return fs::exists(imported); })) << "Import Bank refused a host's bank";
    controller.setParamNormalized(rate, kOther);
    runCommand(kLoadPreset, imported);
    EXPECT_TRUE(runUntil([&] { return rateIs(kSaved); })) << "the imported preset is not the bank's";
    fs::remove(imported);

    // Export Bank holds the user preset; Import Bank writes it back into an emptied folder.
    const std::string bank = files.path() + "/all.xmlbank";
    runCommand(kExportBank, bank);
    ASSERT_TRUE(runUntil([&] { return fs::exists(bank); })) << "Export Bank wrote nothing";
    const auto banked = preset_files::readBankFile(bank);
    ASSERT_TRUE(banked);
    ASSERT_EQ(banked->size(), 1u);
    EXPECT_EQ((*banked)[0].name, "Slow");
    fs::remove(preset);
    runCommand(kImportBank, bank);
    ASSERT_TRUE(runUntil([&] { return fs::exists(preset); })) << "Import Bank wrote nothing";
    controller.setParamNormalized(rate, kOther);
    runCommand(kLoadPreset, preset);
    EXPECT_TRUE(runUntil([&] { return rateIs(kSaved); }));

    closeEditor();
}

// Save Preset under a name typed without an extension writes the VST3 preset file that the program
// lists read: a new instance of either form lists it. A folder, or a link that leads nowhere, chosen
// instead is said in a box, and nothing is written beside it.
TEST_F(PresetCommands, APresetSavedUnderABareNameIsListedInBothForms)
{
    module = std::make_unique<host::Vst3Module>(TS_VST3_BUNDLE);
    instance = std::make_unique<host::PluginInstance>(module->factory(), *context.get());
    ASSERT_TRUE(openDrawnEditor(*instance->controller()));
    runCommand(kSavePreset, userFolder() + "Bare");
    ASSERT_TRUE(runUntil([&] { return fs::exists(userFolder() + "Bare.vstpreset"); }))
        << "Save Preset wrote no VST3 preset";
    EXPECT_FALSE(fs::exists(userFolder() + "Bare.xmlpreset"));

    fs::create_directory(userFolder() + "Folder");
    fs::create_symlink(files.path() + "/gone", userFolder() + "Gone");
    for (const char* name : {"Folder", "Gone"})
    {
        runCommand(kSavePreset, userFolder() + name);
        EXPECT_TRUE(closeBox()) << "no box said what " << name << " is";
        EXPECT_FALSE(fs::exists(userFolder() + name + ".vstpreset")) << "written beside " << name;
    }
    EXPECT_FALSE(fs::exists(files.path() + "/gone"));
    closeEditor();
    instance.reset();

    // VST3: the host lists the VST3 preset files of the plug-in's folder itself; this one is of the
    // plug-in's own class.
    PClassInfo component{};
    ASSERT_EQ(module->factory()->getClassInfo(0, &component), kResultOk);
    uint8_t classId[16];
    std::memcpy(classId, component.cid, sizeof classId);
    const auto bare = preset_files::readVstPreset(userFolder() + "Bare.vstpreset");
    ASSERT_TRUE(bare) << "not a VST3 preset file";
    EXPECT_EQ(bare->classId, preset_files::vstPresetClassIdText(classId)) << "of another class";

    // VST 2.4: the programs.
    host::Vst2Plugin vst2(TS_VST2_LIBRARY);
    std::vector<std::string> vst2Programs;
    for (int32_t i = 0; i < vst2.effect().numPrograms; ++i)
    {
        char name[vst2::kVstMaxProgNameLen + 1] = {};
        vst2.dispatch(vst2::effGetProgramNameIndexed, i, 0, name);
        vst2Programs.emplace_back(name);
    }
    EXPECT_NE(std::find(vst2Programs.begin(), vst2Programs.end(), "Bare"), vst2Programs.end())
        << "not among the VST 2.4 programs";
}

// Load Preset of a file that holds no preset (300 bytes of garbage) changes nothing and says so in
// a box on the panel.
TEST_F(PresetCommands, LoadPresetOfAFileThatIsNoPresetSaysSo)
{
    module = std::make_unique<host::Vst3Module>(TS_VST3_BUNDLE);
    instance = std::make_unique<host::PluginInstance>(module->factory(), *context.get());
    IEditController& controller = *instance->controller();
    const ParamID rate = parameterId(controller, "LFO 2 Rate");
    ASSERT_TRUE(openDrawnEditor(controller));
    std::string garbage;
    for (int i = 0; i < 300; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256);
    const std::string path = files.path() + "/Garbage.vstpreset";
    ASSERT_TRUE(preset_files::writePresetFileBytes(path, garbage));
    controller.setParamNormalized(rate, 0.75);
    runCommand(kLoadPreset, path);
    EXPECT_TRUE(closeBox()) << "no box told of the refusal";
    EXPECT_NEAR(controller.getParamNormalized(rate), 0.75, 1e-9);

    closeEditor();
    instance.reset();
}

// One chooser at a time: Save Preset three times and Load Preset once, each chosen while the first
// command's chooser is still open (a portal that takes every request and answers none), open that
// one chooser only.
TEST_F(PresetCommands, ACommandWhileAChooserIsOpenOpensNoOther)
{
    hosting_testing::FakeFileChooserPortal portal(std::nullopt, false);
    ASSERT_TRUE(portal.running());
    module = std::make_unique<host::Vst3Module>(TS_VST3_BUNDLE);
    instance = std::make_unique<host::PluginInstance>(module->factory(), *context.get());
    ASSERT_TRUE(openDrawnEditor(*instance->controller()));
    for (const MenuItem item : {kSavePreset, kSavePreset, kSavePreset, kLoadPreset})
    {
        runCommand(item, files.path() + "/Unused.vstpreset");
        ASSERT_TRUE(runUntil([&] { return !portal.calls().empty(); })) << "no chooser opened";
    }
    context->runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(portal.calls().size(), 1u) << "choosers open at once";

    closeEditor();
    instance.reset();
}

// The plug-in unloaded while Save Preset's chooser is still pending, on a session bus that takes the
// connection and never answers: once while the chooser waits for the bus, once while the chooser
// program that took over ignores SIGTERM, once while that program has closed its output and still
// runs. Closing the editor, releasing the plug-in and unloading its library wait on none of them for
// more than about a second, and leave no chooser program running.
TEST_F(PresetCommands, UnloadingThePluginWaitsOnNoPendingChooser)
{
    const hosting_testing::SilentSessionBus silentBus{programs.path() + "/silent_bus"};
    ASSERT_TRUE(silentBus.ready());
    const std::string pidFile = programs.path() + "/zenity.pid";

    struct Case
    {
        const char* pending;
        bool programOpen; // else the chooser still waits for the bus
        const char* beforeSleep;
    };
    for (const Case& c : {Case{"the bus", false, ""}, Case{"a program ignoring SIGTERM", true, ""},
                          Case{"a program that closed its output", true, "exec >&-\n"}})
    {
        SCOPED_TRACE(c.pending);
        std::remove(pidFile.c_str());
        std::ofstream(programs.path() + "/zenity")
            << "#!/bin/sh\ntrap '' TERM\necho $$ > '" << pidFile << ".part'\n/bin/mv '" << pidFile
            << ".part' '" << pidFile << "'\n"
            << c.beforeSleep << "exec /bin/sleep 30\n";
        module = std::make_unique<host::Vst3Module>(TS_VST3_BUNDLE);
        const std::string library = module->libraryPath();
        instance = std::make_unique<host::PluginInstance>(module->factory(), *context.get());
        ASSERT_TRUE(openDrawnEditor(*instance->controller()));
        runCommand(kSavePreset, userFolder() + "Never.vstpreset");
        pid_t program = 0;
        if (c.programOpen)
        {
            ASSERT_TRUE(runUntil([&] { return fs::exists(pidFile); })) << "no chooser program ran";
            std::ifstream(pidFile) >> program;
        }
        else
            ASSERT_FALSE(fs::exists(pidFile)) << "the chooser gave up on the bus too soon";

        const auto start = std::chrono::steady_clock::now();
        closeEditor();
        instance.reset();
        module.reset();
        // A wait for the bus's own timeout (25 s) or for the program (30 s) would far exceed this.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_FALSE(integration_testing::isLibraryLoaded(library)) << "the library stayed loaded";
        if (program > 0)
        {
            EXPECT_NE(kill(program, 0), 0) << "the chooser program still runs";
            kill(program, SIGKILL);
        }
    }
}

} // namespace preset_commands_test
