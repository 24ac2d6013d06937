/*
 * Opens the plug-in's editor view in a window that an EditorWindowSystem supplies, then loops
 * until the session ends. Each pass prints the edits the controller has performed and checks
 * whether the window must close. When a screenshot is asked for, the pass also captures the
 * window's pixels, at most once per check interval, until the panel has stayed drawn long enough
 * to save. Between passes the window system sleeps until the close time or the next check. Once
 * the window is open, every way out closes it before answering.
 */
#include "tools/host/editor_session.h"

#include "engine/util/utf8.h"
#include "vst/edit_controller.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/text.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>

namespace host
{
using namespace vst3;

namespace
{
// The panel counts as drawn once the window shows more colours than a bare background, and has
// kept showing them for a little while (the controls receive their values as the editor starts).
constexpr size_t kDrawnColours = 8;
// Example: with checks 50 ms apart, a panel first seen drawn at 1.00 s is saved at the first check
// at or after 1.30 s.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
// Counted from the window's opening, whether or not the panel was ever drawn in between.
constexpr auto kScreenshotLimit = std::chrono::seconds(10);
constexpr auto kCheckInterval = std::chrono::milliseconds(50);

// Parameters whose info query fails get no entry, so their edits print with an empty title.
std::map<ParamID, std::string> parameterTitles(IEditController& controller)
{
    std::map<ParamID, std::string> titles;
    const int32 count = controller.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk)
            titles[info.id] = encodeUtf8(textView(info.title));
    }
    return titles;
}
} // namespace

int runEditorSession(EditorWindowSystem& system, const EditorOptions& options, std::ostream& out,
                     std::ostream& err)
{
    Vst3Module module(options.plugin);
    auto context = Ptr<HostContext>::adopt(new HostContext);
    PluginInstance instance(module.factory(), *context.get());
    IEditController& controller = *instance.controller();
    // Read once, before the view exists; every printed edit looks its title up here.
    const std::map<ParamID, std::string> titles = parameterTitles(controller);

    auto view = Ptr<IPlugView>::adopt(controller.createView(kEditorViewType));
    if (!view || view->isPlatformTypeSupported(system.platformType()) != kResultTrue)
    {
        err << "ts_host: the plug-in has no editor for " << system.name() << " windows\n";
        return 1;
    }
    ViewRect size{};
    // The window is made at exactly this size, so a zero or negative width or height is refused
    // here.
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
    {
        err << "ts_host: the editor has no size\n";
        return 1;
    }
    const int width = size.getWidth();
    const int height = size.getHeight();
    // The window title falls back to the plug-in path when no described class matches the
    // instance's class; if several match, the last one wins.
    std::string name = options.plugin;
    for (const ClassDescription& described : describeClasses(module.factory()))
        if (uidEqual(described.cid, instance.classId()))
            name = described.name;
    void* window = system.openWindow(width, height, name, *context.get());
    if (window == nullptr)
    {
        err << "ts_host: no window for the editor\n";
        return 1;
    }
    const Ptr<IPlugFrame> frame = system.makeFrame(*context.get());
    if (view->setFrame(frame.get()) != kResultOk ||
        view->attached(window, system.platformType()) != kResultOk)
    {
        err << "ts_host: the editor did not open in the window\n";
        view->setFrame(nullptr);
        system.closeWindow(*context.get());
        return 1;
    }
    // Each line is flushed as it is printed: whoever reads a pipe or a file sees the edits as they
    // come, not when the window closes.
    out << "editor: " << width << " x " << height << std::endl;

    using Clock = EditorWindowSystem::Clock;
    const auto opened = Clock::now();
    // Example: --seconds 2.5 closes the window 2500 ms after opening; without --seconds the time
    // point is the clock's maximum, so only a close request ends the session.
    const auto closing = options.seconds ? opened + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(*options.seconds))
                                         : Clock::time_point::max();
    // Set at the first capture showing more than kDrawnColours, and cleared whenever a capture
    // drops back to that many or fewer.
    std::optional<Clock::time_point> drawnSince;
    // Starting at the opening time makes the first pass capture at once.
    auto nextCheck = opened;
    bool failed = false;
    const auto save = [&](const WindowPixels& shown)
    {
        if (writePng(options.screenshot, shown))
            out << "screenshot: " << options.screenshot << std::endl;
        else
        {
            err << "ts_host: could not write " << options.screenshot << '\n';
            failed = true;
        }
    };
    // The window closes (its time ran out, or it was asked to) with the screenshot still to take:
    // the panel as it shows now when drawn, else a failure, never an exit as if it had been saved.
    // The window system refused the picture: said, and the session ends failed.
    const auto refused = [&](const WindowPixels& shown)
    {
        if (shown.refusal.empty())
            return false;
        err << "ts_host: " << shown.refusal << "; " << options.screenshot << " not written\n";
        failed = true;
        return true;
    };
    const auto saveAtClose = [&]
    {
        if (options.screenshot.empty())
            return;
        const WindowPixels shown = system.capture();
        if (refused(shown))
            return;
        if (shown.colourCount() > kDrawnColours)
            save(shown);
        else
        {
            err << "ts_host: the window closed before the panel was drawn; " << options.screenshot
                << " not written\n";
            failed = true;
        }
    };
    // Answers true when the loop must stop. Edits are printed before the close check, so edits
    // made just before the window closes still appear.
    const auto finished = [&]
    {
        for (const auto& [id, value] : instance.handler().takeEdits())
        {
            const auto title = titles.find(id);
            out << "edit " << id << " \"" << (title == titles.end() ? std::string() : title->second) << "\" "
                << value << std::endl;
        }
        const auto now = Clock::now();
        if (system.closeRequested() || now >= closing)
        {
            saveAtClose();
            return true;
        }
        // Without a screenshot only a close request or the time limit ends the session.
        if (options.screenshot.empty() || now < nextCheck)
            return false;
        nextCheck = now + kCheckInterval;
        const WindowPixels shown = system.capture();
        if (refused(shown))
            return true;
        if (shown.colourCount() <= kDrawnColours)
        {
            drawnSince.reset();
            // Example: a panel still undrawn 10 s after opening fails the session.
            if (now - opened < kScreenshotLimit)
                return false;
            err << "ts_host: the panel was not drawn within " << kScreenshotLimit.count() << " s\n";
            failed = true;
            return true;
        }
        if (!drawnSince)
            drawnSince = now;
        if (now - *drawnSince < kSettleTime)
            return false;
        save(shown);
        return true;
    };
    while (!finished())
        system.waitUntil(*context.get(), options.screenshot.empty() ? closing : std::min(closing, nextCheck));

    // The view is removed and loses its frame before the window system closes the window.
    view->removed();
    view->setFrame(nullptr);
    system.closeWindow(*context.get());
    return failed ? 1 : 0;
}

} // namespace host
