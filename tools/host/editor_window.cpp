#include "tools/host/editor_window.h"

#include "tools/host/editor_session.h"

#include "platform/lazy_binding/lazy_libraries.h"
#include "vst/host/plug_frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <utility>

namespace host
{
using namespace vst3;

namespace
{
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

// X11 windows, driven by the host context's run loop as a Linux host drives it.
class X11WindowSystem final : public EditorWindowSystem
{
public:
    explicit X11WindowSystem(Display* display) : display_(display) {}

    FIDString platformType() const override { return kPlatformTypeX11EmbedWindowID; }
    const char* name() const override { return "X11"; }
    void* openWindow(int width, int height, const std::string& title, HostContext& context) override
    {
        width_ = width;
        height_ = height;
        window_ = std::make_unique<TopLevelWindow>(display_, width, height, title);
        // The loop sleeps until a timer is due, the plug-in's or the host's connection has input, or
        // the host's own next check comes.
        context.registerEventHandler(watch_.get(), ConnectionNumber(display_));
        return reinterpret_cast<void*>(window_->get());
    }
    Ptr<IPlugFrame> makeFrame(HostContext& context) override
    {
        return Ptr<IPlugFrame>::adopt(new PlugFrame(context));
    }
    bool closeRequested() override { return window_->closeRequested(watch_->takeInput()); }
    WindowPixels capture() override { return host::capture(display_, window_->get(), width_, height_); }
    void waitUntil(HostContext& context, Clock::time_point until) override { context.waitAndPump(until); }
    void closeWindow(HostContext& context) override
    {
        context.unregisterEventHandler(watch_.get());
        window_.reset();
    }

private:
    Display* display_;
    std::unique_ptr<TopLevelWindow> window_;
    Ptr<ConnectionWatch> watch_ = Ptr<ConnectionWatch>::adopt(new ConnectionWatch);
    int width_ = 0;
    int height_ = 0;
};
} // namespace

int runEditor(const EditorOptions& options, std::ostream& out, std::ostream& err)
{
    // Xlib and libpng are bound lazily in ts_host, so that a render never loads them.
    if (!platform::loadLazyLibraries())
    {
        err << "ts_host: the window system's libraries cannot be loaded\n";
        return 1;
    }
    // Connected before the plug-in is: a server that resets when its last client leaves would
    // otherwise reset between a connection the plug-in opens and closes (reading the screen's DPI
    // as it makes its view) and ours, and refuse us while it does.
    DisplayConnection connection;
    if (!connection.display)
    {
        err << "ts_host: no X display (set DISPLAY)\n";
        return 1;
    }
    X11WindowSystem system(connection.display);
    return runEditorSession(system, options, out, err);
}

} // namespace host
