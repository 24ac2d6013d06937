#include "tools/host/editor_window.h"

#include "tools/host/window_pixels.h"

#include "engine/util/utf8.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/text.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace host
{
using namespace vst3;

namespace
{
// The panel counts as drawn once the window shows more colours than a bare background, and has
// kept showing them for a little while (the controls receive their values as the editor starts).
constexpr size_t kDrawnColours = 8;
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kScreenshotLimit = std::chrono::seconds(10);
constexpr auto kCheckInterval = std::chrono::milliseconds(50);

// An X display connection, closed when it goes.
struct DisplayConnection
{
    Display* display = XOpenDisplay(nullptr);
    ~DisplayConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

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

// The host's top-level window for the editor: named, closable by the window manager.
class TopLevelWindow
{
public:
    TopLevelWindow(Display* display, int width, int height, const std::string& title) : display_(display)
    {
        const int screen = DefaultScreen(display);
        window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
        XStoreName(display, window_, title.c_str());
        // The editor keeps its size: the window manager is asked not to resize it.
        XSizeHints* hints = XAllocSizeHints();
        if (hints)
        {
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
            XSetWMNormalHints(display, window_, hints);
            XFree(hints);
        }
        deleteAtom_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window_, &deleteAtom_, 1);
        XSelectInput(display, window_, StructureNotifyMask);
        XMapWindow(display, window_);
        XSync(display, False);
    }
    ~TopLevelWindow()
    {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    Window get() const { return window_; }

    // Reads the window's own events; answers true once the window manager asked to close it. The
    // connection is read only when it may hold events: `input` (its descriptor was readable), or
    // requests made since it was last read, whose replies may have brought events in with them
    // (the descriptor then no longer announces those). Reading costs system calls on every wake.
    bool closeRequested(bool input)
    {
        if (!input && NextRequest(display_) == readAt_)
            return closed_;
        while (XPending(display_) > 0)
        {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom_)
                closed_ = true;
            if (event.type == DestroyNotify)
                closed_ = true;
        }
        readAt_ = NextRequest(display_);
        return closed_;
    }

private:
    Display* display_;
    Window window_ = 0;
    Atom deleteAtom_ = 0;
    bool closed_ = false;
    unsigned long readAt_ = 0; // NextRequest when the connection was last read (0: never)
};

// Wakes the run loop when the host's own connection has input (the window manager closing the
// window) and remembers it; the loop reads the connection once it is awake.
class ConnectionWatch final : public RefCounted, public IEventHandler
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (findInterface<IEventHandler>(this, iid, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    void onFDIsSet(FileDescriptor) override { input_ = true; }
    // Whether the connection had input since the last call.
    bool takeInput() { return std::exchange(input_, false); }

private:
    bool input_ = false;
};
} // namespace

int runEditor(const EditorOptions& options, std::ostream& out, std::ostream& err)
{
    // Connected before the plug-in is: a server that resets when its last client leaves would
    // otherwise reset between a connection the plug-in opens and closes (reading the screen's DPI
    // as it makes its view) and ours, and refuse us while it does.
    DisplayConnection connection;
    if (!connection.display)
    {
        err << "ts_host: no X display (set DISPLAY)\n";
        return 1;
    }
    Vst3Module module(options.plugin);
    auto context = Ptr<HostContext>::adopt(new HostContext);
    PluginInstance instance(module.factory(), *context.get());
    IEditController& controller = *instance.controller();
    const std::map<ParamID, std::string> titles = parameterTitles(controller);

    auto view = Ptr<IPlugView>::adopt(controller.createView(kEditorViewType));
    if (!view || view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        err << "ts_host: the plug-in has no editor for X11 windows\n";
        return 1;
    }
    ViewRect size{};
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
    {
        err << "ts_host: the editor has no size\n";
        return 1;
    }
    const int width = size.getWidth();
    const int height = size.getHeight();
    std::string name = options.plugin;
    for (const ClassDescription& described : describeClasses(module.factory()))
        if (uidEqual(described.cid, instance.classId()))
            name = described.name;
    TopLevelWindow window(connection.display, width, height, name);
    auto frame = Ptr<PlugFrame>::adopt(new PlugFrame(*context.get()));
    if (view->setFrame(frame.get()) != kResultOk ||
        view->attached(reinterpret_cast<void*>(window.get()), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        err << "ts_host: the editor did not open in the window\n";
        view->setFrame(nullptr);
        return 1;
    }
    out << "editor: " << width << " x " << height << '\n';

    using Clock = HostContext::Clock;
    const auto opened = Clock::now();
    const auto closing = options.seconds ? opened + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(*options.seconds))
                                         : Clock::time_point::max();
    std::optional<Clock::time_point> drawnSince;
    auto nextCheck = opened;
    auto watch = Ptr<ConnectionWatch>::adopt(new ConnectionWatch);
    bool failed = false;
    const auto finished = [&]
    {
        for (const auto& [id, value] : instance.handler().takeEdits())
        {
            const auto title = titles.find(id);
            out << "edit " << id << " \"" << (title == titles.end() ? std::string() : title->second) << "\" "
                << value << '\n';
        }
        if (window.closeRequested(watch->takeInput()))
            return true;
        const auto now = Clock::now();
        if (now >= closing)
            return true;
        if (options.screenshot.empty() || now < nextCheck)
            return false;
        nextCheck = now + kCheckInterval;
        const WindowPixels shown = capture(connection.display, window.get(), width, height);
        if (shown.colourCount() <= kDrawnColours)
        {
            drawnSince.reset();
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
        if (writePng(options.screenshot, shown))
            out << "screenshot: " << options.screenshot << '\n';
        else
        {
            err << "ts_host: could not write " << options.screenshot << '\n';
            failed = true;
        }
        return true;
    };
    // The loop sleeps until a timer is due, the plug-in's or the host's connection has input, or
    // the host's own next check comes.
    context->registerEventHandler(watch.get(), ConnectionNumber(connection.display));
    while (!finished())
        context->waitAndPump(options.screenshot.empty() ? closing : std::min(closing, nextCheck));
    context->unregisterEventHandler(watch.get());

    view->removed();
    view->setFrame(nullptr);
    return failed ? 1 : 0;
}

} // namespace host
