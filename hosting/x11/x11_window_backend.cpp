#include "hosting/x11/x11_window_backend.h"

#include "hosting/x11/screen_dpi.h"
#include "hosting/x11/x11_child_window.h"
#include "hosting/x11/x11_error_trap.h"
#include "hosting/x11/x11_message_box.h"
#include "hosting/x11/x11_open_chooser.h"
#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_xembed.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace VexaGuiHosting
{
namespace
{
// Runs `work` and waits for the server's answer; true when it raised no X error.
template <class Work> bool withoutXErrors(Display* display, Work work)
{
    XSync(display, False);
    const uint64_t before = trappedErrorCount(display);
    work();
    XSync(display, False);
    return trappedErrorCount(display) == before;
}
} // namespace

int32_t modifiersOf(unsigned int state)
{
    return ((state & ShiftMask) ? kModifierShift : 0) | ((state & ControlMask) ? kModifierControl : 0) |
           ((state & Mod1Mask) ? kModifierAlt : 0);
}

std::unique_ptr<X11WindowBackend> X11WindowBackend::open(const char* displayName)
{
    // Pango registers its GLib types once per process, and GLib never forgets them: were Pango
    // unloaded with the plug-in, a host that loads the plug-in again would hang in Pango's type
    // registration as the next frame makes its fonts. The libraries stay loaded once used.
    static const bool pinned =
        dlopen("libpangocairo-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    (void)pinned;

    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
        return nullptr;
    trapErrors(display);
    return std::unique_ptr<X11WindowBackend>(new X11WindowBackend(display));
}

X11WindowBackend::~X11WindowBackend()
{
    choosers_.clear();
    if (clipboardWindow_ != 0)
        XDestroyWindow(display_, clipboardWindow_);
    if (inputMethod_ != nullptr)
        XCloseIM(inputMethod_);
    XCloseDisplay(display_);
    untrapErrors(display_); // after the close, whose last round trip may still answer an error
}

uint64_t X11WindowBackend::errorCount() const
{
    return trappedErrorCount(display_);
}

std::unique_ptr<IChildWindow> X11WindowBackend::createChildWindow(uintptr_t parent, IWindowEvents& events)
{
    XWindowAttributes parentAttributes{};
    Window window = 0;
    const bool made = withoutXErrors(
        display_,
        [&]
        {
            if (!XGetWindowAttributes(display_, static_cast<Window>(parent), &parentAttributes))
                return;
            // The parent's depth and visual (an ARGB parent has 32 bits, not the screen's 24), its
            // colour map coming with them. The structure events tell us when the host destroys it.
            XSetWindowAttributes attributes{};
            attributes.event_mask =
                ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
            attributes.background_pixmap = None;
            attributes.border_pixel = 0;
            // An XEmbed host reads the window's embedding information as soon as it learns of it:
            // the property is there before any other client can ask.
            XGrabServer(display_);
            window = XCreateWindow(display_, static_cast<Window>(parent), 0, 0,
                                   static_cast<unsigned>(std::max(parentAttributes.width, 1)),
                                   static_cast<unsigned>(std::max(parentAttributes.height, 1)), 0,
                                   parentAttributes.depth, InputOutput, parentAttributes.visual,
                                   CWEventMask | CWBackPixmap | CWBorderPixel, &attributes);
            if (window != 0)
                setXEmbedInfo(display_, window);
            XUngrabServer(display_);
        });
    if (!made || window == 0)
    {
        if (window != 0)
            withoutXErrors(display_, [&] { XDestroyWindow(display_, window); });
        return nullptr;
    }
    // Mapped here too, for hosts that know nothing of XEmbed.
    XMapWindow(display_, window);
    XFlush(display_);
    return std::make_unique<X11ChildWindow>(
        *this, window, std::max(parentAttributes.width, 1), std::max(parentAttributes.height, 1),
        PixelFormat{parentAttributes.visual, parentAttributes.depth}, events);
}

void X11WindowBackend::addChild(X11ChildWindow* child)
{
    children_.push_back(child);
}

void X11WindowBackend::removeChild(X11ChildWindow* child)
{
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void X11WindowBackend::dispatchEvents()
{
    while (XPending(display_) > 0)
    {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify)
            XRefreshKeyboardMapping(&event.xmapping);
        // The input method takes the key events it composes (dead keys, compose sequences).
        if (XFilterEvent(&event, None))
            continue;
        auto sink = sinks_.find(event.xany.window);
        if (sink != sinks_.end())
        {
            // A copy: the handler may close its window.
            const EventSink handler = sink->second;
            handler(event);
        }
    }
    readAt_ = NextRequest(display_);
    // Popup answers run here, outside every window's handler: they close their popups and may open
    // others.
    while (!afterDispatch_.empty())
    {
        std::vector<std::function<void()>> work;
        work.swap(afterDispatch_);
        for (const auto& w : work)
            w();
    }
    // A copy: painting may destroy windows.
    const std::vector<X11ChildWindow*> children = children_;
    for (X11ChildWindow* child : children)
    {
        if (std::find(children_.begin(), children_.end(), child) != children_.end() && child->needsPaint())
            child->events().onPaint();
    }
    serviceFileChoosers();
}

bool X11WindowBackend::dispatchOnTick()
{
    const bool quiet = descriptorWatched_ && NextRequest(display_) == readAt_ && afterDispatch_.empty() &&
                       choosers_.empty() &&
                       std::none_of(children_.begin(), children_.end(),
                                    [](const X11ChildWindow* child) { return child->needsPaint(); });
    if (quiet)
        return false;
    dispatchEvents();
    return true;
}

int X11WindowBackend::eventDescriptor() const
{
    return ConnectionNumber(display_);
}

int32_t X11WindowBackend::modifierKeyState() const
{
    return modifiersOf(queryPointer(display_, DefaultRootWindow(display_)).mask);
}

bool X11WindowBackend::grab(Window window)
{
    // Without the keyboard grab, keys would go to whatever window has the focus and the popup could
    // not be answered; without owner_events the editor's own windows get no clicks meanwhile. A
    // window just mapped may not be viewable yet: a few short tries while the server maps it.
    bool pointer = false;
    bool keyboard = false;
    for (int i = 0; i < 50 && !(pointer && keyboard); ++i)
    {
        if (!pointer)
            pointer =
                XGrabPointer(display_, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        if (!keyboard)
            keyboard = XGrabKeyboard(display_, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                       GrabSuccess;
        if (!(pointer && keyboard))
        {
            XSync(display_, False);
            usleep(2000);
        }
    }
    XFlush(display_);
    return pointer && keyboard;
}

void X11WindowBackend::takeGrab(Window window)
{
    grabs_.push_back(window);
    grab(window);
}

void X11WindowBackend::releaseGrab(Window window)
{
    const bool newest = !grabs_.empty() && grabs_.back() == window;
    grabs_.erase(std::remove(grabs_.begin(), grabs_.end(), window), grabs_.end());
    if (!newest)
        return;
    if (grabs_.empty())
    {
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        XFlush(display_);
    }
    else
        grab(grabs_.back());
}

XIM X11WindowBackend::inputMethod()
{
    if (inputMethodTried_)
        return inputMethod_;
    inputMethodTried_ = true;
    if (!XSupportsLocale())
        return nullptr;
    // The input method server that XMODIFIERS names, else Xlib's own (dead keys and compose).
    if (XSetLocaleModifiers("") != nullptr)
        inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (inputMethod_ == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
        inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    return inputMethod_;
}

namespace
{
// The OK/Cancel box: a message box over the owner's window at its scale, answering after the
// event dispatch.
class OkCancelSession final : public X11PopupSession
{
public:
    OkCancelSession(X11WindowBackend& backend, IChildWindow& owner, const std::string& caption,
                    const std::string& message, std::function<void(bool)> done)
        : X11PopupSession(backend),
          box_(backend, screenRectOf(owner), owner.dpiY() / kDefaultDpi, caption, message, "OK", "Cancel",
               [this, done = std::move(done)](bool ok) { answerLater([done, ok] { done(ok); }); })
    {
    }

private:
    X11MessageBox box_;
};
} // namespace

std::unique_ptr<IPopup> X11WindowBackend::openOkCancel(IChildWindow& owner, const std::string& caption,
                                                       const std::string& message,
                                                       std::function<void(bool)> done)
{
    return std::make_unique<OkCancelSession>(*this, owner, caption, message, std::move(done));
}

} // namespace VexaGuiHosting
