// The built plug-in's editor where a user meets it, on an Xvfb display of the program's own:
// - "Editor/first_paint": from asking the controller for its view to the panel showing in the host's
//   window, the host idling on its run loop meanwhile (wall time; the plug-in instance is made
//   before the clock starts);
// - "Editor/full_paint": the whole panel painted again after an exposure of the editor's window
//   (wall time of the exposure's event handling, in which the plug-in draws and presents);
// - "Editor/idle": the share of one core that the real `ts_host editor` takes while its editor
//   idles (counter "core_share"; 0.01 means 1 % of one core), read from its main thread's CPU
//   time over 5 s once the panel has settled. Run it with --benchmark_repetitions=N.

#include <benchmark/benchmark.h>

#include "hosting/testing/xvfb_display.h"
#include "tools/host/window_pixels.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace
{
using namespace vst3;
using Clock = std::chrono::steady_clock;

// The panel shows more than its background once its top left corner (a frame's title and the
// first slider) has many colours.
constexpr int kCornerSide = 128;
constexpr size_t kPanelColours = 8;

bool panelShown(Display* display, Window window)
{
    return host::capture(display, window, kCornerSide, kCornerSide).colourCount() > kPanelColours;
}

// The editor view of `instance` attached to a new top-level window of `display`; empty (with the
// benchmark's error set) when it refuses.
struct OpenEditor
{
    Ptr<IPlugView> view;
    Ptr<host::PlugFrame> frame;
    Window parent = 0;
};

bool openEditor(benchmark::State& state, host::PluginInstance& instance, host::HostContext& context,
                hosting_testing::TestDisplay& display, OpenEditor& editor)
{
    editor.view = Ptr<IPlugView>::adopt(instance.controller()->createView(kEditorViewType));
    ViewRect size{};
    if (!editor.view || editor.view->getSize(&size) != kResultOk)
    {
        state.SkipWithError("the controller made no sized editor view");
        return false;
    }
    editor.parent = display.makeParentWindow(0, 0, size.getWidth(), size.getHeight());
    editor.frame = Ptr<host::PlugFrame>::adopt(new host::PlugFrame(context));
    if (editor.view->setFrame(editor.frame.get()) != kResultOk ||
        editor.view->attached(reinterpret_cast<void*>(editor.parent), kPlatformTypeX11EmbedWindowID) !=
            kResultOk)
    {
        state.SkipWithError("the editor did not open in the window");
        return false;
    }
    return true;
}

void closeEditor(hosting_testing::TestDisplay& display, OpenEditor& editor)
{
    editor.view->removed();
    editor.view->setFrame(nullptr);
    editor.view = {};
    XDestroyWindow(display.get(), editor.parent);
    XSync(display.get(), False);
}

bool displayReady(benchmark::State& state, hosting_testing::TestDisplay& display)
{
    if (!display)
    {
        state.SkipWithError("no X display");
        return false;
    }
    ::setenv("DISPLAY", hosting_testing::testDisplayName().c_str(), 1);
    return true;
}

void BM_FirstPaint(benchmark::State& state)
{
    hosting_testing::TestDisplay display;
    if (!displayReady(state, display))
        return;
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    for (auto _ : state)
    {
        host::PluginInstance instance(module.factory(), *context.get());
        const auto start = Clock::now();
        OpenEditor editor;
        if (!openEditor(state, instance, *context.get(), display, editor))
            return;
        const bool shown = context->runUntil([&] { return panelShown(display.get(), editor.parent); },
                                             std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        closeEditor(display, editor);
        if (!shown)
        {
            state.SkipWithError("the panel was not drawn");
            return;
        }
    }
}

// The editor's own window inside the host's.
Window editorWindow(Display* display, Window parent)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0)
        found = children[0];
    if (children)
        XFree(children);
    return found;
}

void BM_FullPaint(benchmark::State& state)
{
    hosting_testing::TestDisplay display;
    if (!displayReady(state, display))
        return;
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    host::PluginInstance instance(module.factory(), *context.get());
    OpenEditor editor;
    if (!openEditor(state, instance, *context.get(), display, editor))
        return;
    // Drawn, and settled: the controls have their values.
    context->runUntil([&] { return panelShown(display.get(), editor.parent); }, std::chrono::seconds(10));
    context->runUntil([] { return false; }, std::chrono::milliseconds(500));
    const Window window = editorWindow(display.get(), editor.parent);
    if (window == 0)
    {
        state.SkipWithError("the editor made no window");
        closeEditor(display, editor);
        return;
    }
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const size_t before = context->eventDispatches();
        XClearArea(display.get(), window, 0, 0, 0, 0, True);
        XSync(display.get(), False);
        // Without waiting between pumps: the figure is the paint's, not the run loop's.
        const auto limit = start + std::chrono::seconds(5);
        while (context->eventDispatches() == before && Clock::now() < limit)
            context->pump();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    closeEditor(display, editor);
}

// Seconds on a CPU of process `pid`'s main thread so far, where the host's run loop, the editor and
// its ticks run (the first field of its schedstat, in nanoseconds: exact, where the user and system
// times of its stat record are sampled at the clock tick and miss or double short wakes), or -1
// when it cannot be read.
double cpuSeconds(pid_t pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0.0;
    if (!(schedstat >> nanoseconds))
        return -1.0;
    return nanoseconds * 1e-9;
}

// The share of one core `ts_host editor` takes while the open editor idles: read over kIdleTime,
// from kSettleTime after the host's window and the editor's appear on `display` (the panel drawn
// and its controls set by then).
constexpr auto kSettleTime = std::chrono::milliseconds(1500);
constexpr auto kIdleTime = std::chrono::seconds(5);

double idleCoreShare(hosting_testing::TestDisplay& display)
{
    const int windowsBefore = display.countWindows();
    const char* argv[] = {TS_HOST_TOOL, "editor", TS_VST3_BUNDLE, "--seconds", "8", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TS_HOST_TOOL, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (display.countWindows() < windowsBefore + 2 && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(kSettleTime);
    const double before = cpuSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdleTime);
    const double after = cpuSeconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || before < 0.0 ||
        after < before)
        return -1.0;
    return (after - before) / wall;
}

void BM_Idle(benchmark::State& state)
{
    hosting_testing::TestDisplay display;
    if (!displayReady(state, display))
        return;
    double share = 0.0;
    for (auto _ : state)
    {
        share = idleCoreShare(display);
        if (share < 0.0)
        {
            state.SkipWithError("ts_host editor failed");
            return;
        }
    }
    state.counters["core_share"] = share;
}

} // namespace

BENCHMARK(BM_FirstPaint)->Name("Editor/first_paint")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaint)->Name("Editor/full_paint")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle)->Name("Editor/idle")->Iterations(1)->Unit(benchmark::kSecond);
