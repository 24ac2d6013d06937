// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/x11/x11_window_backend.h"

#include "hosting/x11/file_chooser_session.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_file_chooser_portal.h"
#include "hosting/testing/scoped_env.h"
#include "hosting/testing/silent_session_bus.h"
#include "hosting/testing/x11_frame_fixture.h"
#include "platform/own_threads.h"
#include "platform/testing/temp_folder.h"

#include "sdk/mp_string.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{

struct X11FileChooser : X11Frame
{
    X11FileChooser()
    {
        parentWidth = 300;
        parentHeight = 200;
    }
    void SetUp() override
    {
        X11Frame::SetUp();
        writeFile(folder.path() + "/name.xmlpreset", "kept");
    }
    static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A stand-in chooser program in the stand-in folder: records its arguments, one a line, in
    // "<name>.args", waits a little as a person would, then prints `answer` (empty: cancelled).
    void standIn(const std::string& name, const std::string& answer)
    {
        const std::string script = programs.path() + "/" + name;
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + script + ".args'\n/bin/sleep 0.2\n" +
                              (answer.empty() ? "exit 1\n" : "echo '" + answer + "'\n"));
        chmod(script.c_str(), 0755);
    }
    vexa_gui::IMpFileDialog* saveDialog()
    {
        void* out = nullptr;
        EXPECT_EQ(frame->newFileDialog(1, &out), 0);
        auto* f = static_cast<vexa_gui::IMpFileDialog*>(out);
        f->appendFileType("xmlpreset", "Presets");
        f->setStartFolder(folder.path().c_str());
        f->setStartFileName("name");
        return f;
    }
    static std::string pathOf(vexa_gui::IMpFileDialog* f)
    {
        vexa_sdk::MpString path;
        f->chosenPath(&path);
        return path.str();
    }
    // Ticks until `done` (at most about 5 s: a stand-in chooser takes its time).
    bool tickUntil(const std::function<bool()>& done) { return X11Frame::tickUntil(done, 5); }
    // The topmost mapped override-redirect window on the root other than the editor's (a box of
    // ours), if any.
    std::optional<XWindowAttributes> topPopup() { return input.topPopup(parent); }
    void click(int x, int y)
    {
        input.movePointer(x, y);
        input.button(1, true);
        input.button(1, false);
    }
    // Clicks the box's button left of centre (OK, Replace), right of centre (Cancel), or its only
    // button in the middle.
    void clickBoxButton(const XWindowAttributes& box, int offsetFromCentre)
    {
        click(box.x + box.width / 2 + offsetFromCentre, box.y + box.height - 20);
    }

    // Whether a button press reached the panel's view.
    bool pressed() const
    {
        return std::any_of(view.pointer.begin(), view.pointer.end(),
                           [](const PointerCall& c) { return c.kind == 'p'; });
    }

    CountingCompletion& done = completion();
    platform::testing_support::TempFolder folder;
    platform::testing_support::TempFolder programs;
    ScopedEnv path{"PATH", programs.path()};
    ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
};
} // namespace

TEST_F(X11FileChooser, WithNoChooserAtAllAMessageBoxSaysSoAndTheEditorTakesNoClicks)
{
    auto* f = saveDialog();
    f->popUp(&done);
    EXPECT_TRUE(done.results.empty()); // never a silent cancel
    ASSERT_TRUE(tickUntil([&] { return topPopup().has_value(); }));
    click(kParentX + 100, kParentY + 150); // on the editor, beside the box
    for (int i = 0; i < 20; ++i)
        frame->OnTimer();
    EXPECT_TRUE(view.pointer.empty());
    EXPECT_TRUE(done.results.empty());
    clickBoxButton(*topPopup(), 0);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3}));
    EXPECT_FALSE(topPopup().has_value());
    f->release();
}

TEST_F(X11FileChooser, ZenityRunsWithoutBlockingAndTheExtensionIsAddedBeforeAskingToReplace)
{
    standIn("zenity", folder.path() + "/name");
    auto* f = saveDialog();
    f->popUp(&done);
    EXPECT_TRUE(done.results.empty()); // popUp came back while the chooser is open
    // "name" became "name.xmlpreset", which exists: the question comes first.
    ASSERT_TRUE(tickUntil([&] { return topPopup().has_value(); }));
    EXPECT_TRUE(done.results.empty());
    clickBoxButton(*topPopup(), 45); // keep the file
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3}));
    EXPECT_EQ(readFile(folder.path() + "/name.xmlpreset"), "kept");

    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return topPopup().has_value(); }));
    clickBoxButton(*topPopup(), -45); // replace it
    ASSERT_TRUE(tickUntil([&] { return done.results.size() == 2; }));
    EXPECT_EQ(done.results.back(), 0);
    EXPECT_EQ(pathOf(f), folder.path() + "/name.xmlpreset");
    const std::string args = readFile(programs.path() + "/zenity.args");
    EXPECT_NE(args.find("--save\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--attach=" + std::to_string(frame->getWindowHandle()) + "\n"), std::string::npos)
        << args;

    // A new name is saved without a question.
    standIn("zenity", folder.path() + "/fresh");
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return done.results.size() == 3; }));
    EXPECT_EQ(done.results.back(), 0);
    EXPECT_EQ(pathOf(f), folder.path() + "/fresh.xmlpreset");
    f->release();
}

TEST_F(X11FileChooser, KdialogAnswersWhenZenityIsMissingAndACancelledChooserCancels)
{
    standIn("kdialog", "/somewhere/chosen.xmlpreset");
    auto* f = saveDialog();
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(pathOf(f), "/somewhere/chosen.xmlpreset");
    EXPECT_NE(readFile(programs.path() + "/kdialog.args").find("--getsavefilename\n"), std::string::npos);

    standIn("kdialog", "");
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return done.results.size() == 2; }));
    EXPECT_EQ(done.results.back(), -3);
    EXPECT_FALSE(topPopup().has_value()); // a cancel is no failure: no message
    f->release();
}

TEST_F(X11FileChooser, TheDesktopPortalIsAskedFirst)
{
    standIn("zenity", "/not/asked");
    FakeFileChooserPortal portal("file:///tmp/a%20b.xmlpreset");
    ASSERT_TRUE(portal.running());
    auto* f = saveDialog();
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(pathOf(f), "/tmp/a b.xmlpreset");
    const auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    std::ostringstream parentId;
    parentId << "x11:" << std::hex << frame->getWindowHandle();
    EXPECT_EQ(calls[0].parentWindow, parentId.str());
    EXPECT_EQ(calls[0].currentName, "name");
    EXPECT_EQ(calls[0].filterNames, (std::vector<std::string>{"Presets (*.xmlpreset)"}));
    EXPECT_EQ(readFile(programs.path() + "/zenity.args"), "");
    f->release();
}

TEST_F(X11FileChooser, ACancelInThePortalIsTheAnswer)
{
    standIn("zenity", "/not/asked");
    FakeFileChooserPortal portal(std::nullopt);
    ASSERT_TRUE(portal.running());
    auto* f = saveDialog();
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3}));
    EXPECT_EQ(portal.calls().size(), 1u);
    EXPECT_EQ(readFile(programs.path() + "/zenity.args"), "");
    f->release();
}

// Only a "file:" URI of this host is an answer, every escape decoded; one whose escapes are
// malformed or name a NUL (which would cut the path short where the system reads it) is none.
TEST_F(X11FileChooser, ThePortalsAnswerIsALocalPathOrNothing)
{
    standIn("zenity", "/not/asked");
    const struct
    {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///tmp/a%20b%2Fc.xmlpreset", "/tmp/a b/c.xmlpreset"},
        {"file://localhost/tmp/a.xmlpreset", "/tmp/a.xmlpreset"},
        {"file:///tmp/a%00b.xmlpreset", {}},
        {"file:///tmp/a.xmlpreset%00", {}},
        {"file:///tmp/a%zz.xmlpreset", {}},
        {"file:///tmp/a%-1.xmlpreset", {}},
        {"file:///tmp/a.xmlpreset%2", {}},
        {"file://elsewhere/tmp/a.xmlpreset", {}},
        {"https://localhost/tmp/a.xmlpreset", {}},
    };
    auto* f = saveDialog();
    for (const auto& c : cases)
    {
        FakeFileChooserPortal portal(c.uri);
        ASSERT_TRUE(portal.running());
        const std::size_t before = done.results.size();
        f->popUp(&done);
        ASSERT_TRUE(tickUntil([&] { return done.results.size() > before; })) << c.uri;
        EXPECT_EQ(done.results.back(), c.path ? 0 : -3) << c.uri;
        if (c.path)
        {
            EXPECT_EQ(pathOf(f), *c.path) << c.uri;
        }
    }
    EXPECT_EQ(readFile(programs.path() + "/zenity.args"), "");
    f->release();
}

// A portal that has not answered yet (one still starting, say) holds nothing up: closing the
// editor returns at once, and the chooser's call ends on its own.
TEST_F(X11FileChooser, ClosingTheEditorNeverWaitsForThePortal)
{
    FakeFileChooserPortal portal("file:///tmp/late.xmlpreset", false);
    ASSERT_TRUE(portal.running());
    auto* f = saveDialog();
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !portal.calls().empty(); }));
    const auto start = std::chrono::steady_clock::now();
    frame.reset();
    backend.reset();
    // The call's own timeout is ten seconds; a close that waited for it would take them all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    f->release();
}

// A session bus that takes the connection and never answers (one hung, say): the chooser turns to
// the programs within about a second, and the panel answers the user meanwhile.
TEST_F(X11FileChooser, ABusThatNeverAnswersHoldsNeitherTheChooserNorThePanel)
{
    const SilentSessionBus silentBus{programs.path() + "/silent_bus"};
    ASSERT_TRUE(silentBus.ready());
    standIn("zenity", folder.path() + "/other.xmlpreset");
    auto* f = saveDialog();
    f->popUp(&done);
    click(kParentX + 100, kParentY + 150);
    ASSERT_TRUE(tickUntil([&] { return pressed(); })) << "the panel took no click";
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(pathOf(f), folder.path() + "/other.xmlpreset");
    f->release();
}

// A chooser program that ignores SIGTERM, open when the editor closes: closing returns at once, and
// the program is killed after a short grace, so that nothing is left for the library's unload to
// wait on.
TEST_F(X11FileChooser, ClosingTheEditorNeverWaitsForAChooserProgramAndEndsIt)
{
    const std::string script = programs.path() + "/zenity";
    const std::string pidFile = programs.path() + "/zenity.pid";
    writeFile(script, "#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile + ".part'\n/bin/mv '" + pidFile +
                          ".part' '" + pidFile + "'\nexec /bin/sleep 30\n");
    chmod(script.c_str(), 0755);
    auto* f = saveDialog();
    f->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !readFile(pidFile).empty(); }));
    const pid_t program = std::stoi(readFile(pidFile));
    click(kParentX + 100, kParentY + 150); // the panel answers while the chooser is open
    ASSERT_TRUE(tickUntil([&] { return pressed(); })) << "the panel took no click";

    const auto start = std::chrono::steady_clock::now();
    frame.reset();
    backend.reset();
    // The grace alone is half a second: a close that waited for the chooser would take it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i)
    {
        gone = kill(program, 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the chooser program still runs";
    if (!gone)
        kill(program, SIGKILL);
    f->release();
}

// A chooser still open when the library goes (a host that unloads it with the editor's chooser
// open and the editor never closed): the library's finaliser ends the worker and its program, so
// no thread of the library outlives its code. In a process of its own, since the finaliser's call
// ends every thread of the library that the process has.
TEST(FileChooserWorker, AChooserStillOpenEndsWithTheLibrary)
{
    platform::testing_support::TempFolder programs;
    const std::string script = programs.path() + "/zenity";
    const std::string pidFile = programs.path() + "/zenity.pid";
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" + pidFile + ".part'\n/bin/mv '" + pidFile + ".part' '" +
                                 pidFile + "'\nexec /bin/sleep 30\n";
    chmod(script.c_str(), 0755);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Never back into the test program from here.
        try
        {
            setenv("PATH", programs.path().c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
            FileChooserRequest request;
            request.save = true;
            new FileChooserSession(request, 0); // never closed
            pid_t program = 0;
            for (int i = 0; i < 1000 && program == 0; ++i)
            {
                std::ifstream in(pidFile);
                in >> program;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (program == 0)
                _exit(2); // the chooser never started
            try
            {
                platform::endOwnThreads();
            }
            catch (...)
            {
                // Threads that the test program's earlier cases left filed are not in this process,
                // and joining them fails; the roster ends the newest filing, the chooser's, first.
            }
            const bool gone = kill(program, 0) != 0;
            if (!gone)
                kill(program, SIGKILL);
            _exit(gone ? 0 : 1);
        }
        catch (...)
        {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the chooser program outlived the library; 2: it never started; 3: the test failed";
}
