#include "tools/host/editor_window.h"

#include "tools/host/editor_session.h"

#include "platform/lazy_binding/lazy_libraries.h"
#include "vst/host/plug_frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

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

// Has the X server draw `window` and everything in it into a picture of its own, kept whole even
// where the window reaches past the screen (the Composite extension's automatic redirection: the
// screen still shows it as before). The server keeps nothing beyond the screen otherwise, and a
// panel at the screen's scale can be larger than the screen. libXcomposite is loaded only here, and
// may be missing: false then, or when the server offers no such extension.
bool keepOffscreenPicture(Display* display, Window window)
{
    void* library = dlopen("libXcomposite.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return false;
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using QueryVersion = Status (*)(Display*, int*, int*);
    using RedirectWindow = void (*)(Display*, Window, int);
    const auto queryExtension = reinterpret_cast<QueryExtension>(dlsym(library, "XCompositeQueryExtension"));
    const auto queryVersion = reinterpret_cast<QueryVersion>(dlsym(library, "XCompositeQueryVersion"));
    const auto redirectWindow = reinterpret_cast<RedirectWindow>(dlsym(library, "XCompositeRedirectWindow"));
    int event = 0;
    int error = 0;
    // Automatic redirection (CompositeRedirectAutomatic) came with version 0.2.
    int major = 0;
    int minor = 4;
    constexpr int kRedirectAutomatic = 0;
    if (!queryExtension || !queryVersion || !redirectWindow || !queryExtension(display, &event, &error) ||
        !queryVersion(display, &major, &minor) || (major == 0 && minor < 2))
    {
        dlclose(library);
        return false;
    }
    redirectWindow(display, window, kRedirectAutomatic);
    return true;
}

// The host's top-level window for the editor: named, closable by the window manager. With
// `offscreenPicture` its picture is kept whole beyond the screen, for a screenshot.
class TopLevelWindow
{
public:
    TopLevelWindow(Display* display, int width, int height, const std::string& title, bool offscreenPicture)
        : display_(display)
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
        if (offscreenPicture)
            keepOffscreenPicture(display, window_);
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
    // `offscreenPicture`: the window is kept whole for a screenshot, wherever it lies.
    X11WindowSystem(Display* display, bool offscreenPicture)
        : display_(display), offscreenPicture_(offscreenPicture)
    {
    }

    FIDString platformType() const override { return kPlatformTypeX11EmbedWindowID; }
    const char* name() const override { return "X11"; }
    void* openWindow(int width, int height, const std::string& title, HostContext& context) override
    {
        width_ = width;
        height_ = height;
        window_ = std::make_unique<TopLevelWindow>(display_, width, height, title, offscreenPicture_);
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
    bool offscreenPicture_;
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
    X11WindowSystem system(connection.display, !options.screenshot.empty());
    return runEditorSession(system, options, out, err);
}

} // namespace host
