#include "hosting/x11/x11_window_backend.h"

#include "hosting/external_file_chooser.h"
#include "hosting/x11/x11_child_window.h"
#include "hosting/x11/x11_error_trap.h"
#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_xembed.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>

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

constexpr int32_t kBoxTextHeight = 14;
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
        auto sink = sinks_.find(event.xany.window);
        if (sink != sinks_.end())
        {
            // A copy: the handler may close its window.
            const EventSink handler = sink->second;
            handler(event);
        }
    }
    // A copy: painting may destroy windows.
    const std::vector<X11ChildWindow*> children = children_;
    for (X11ChildWindow* child : children)
    {
        if (std::find(children_.begin(), children_.end(), child) != children_.end() && child->needsPaint())
            child->events().onPaint();
    }
}

int X11WindowBackend::eventDescriptor() const
{
    return ConnectionNumber(display_);
}

int32_t X11WindowBackend::modifierKeyState() const
{
    return modifiersOf(queryPointer(display_, DefaultRootWindow(display_)).mask);
}

void X11WindowBackend::runModal(const std::function<bool()>& done, const ModalTick& tick)
{
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + std::chrono::milliseconds(15);
    while (true)
    {
        dispatchEvents();
        if (done())
            return;
        const auto now = Clock::now();
        if (now >= nextTick)
        {
            nextTick = now + std::chrono::milliseconds(15);
            if (tick)
                tick();
            continue;
        }
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count();
        poll(&fd, 1, static_cast<int>(wait) + 1);
    }
}

bool X11WindowBackend::runOkCancel(IChildWindow& owner, const std::string& caption,
                                   const std::string& message, const ModalTick& tick)
{
    const int32_t width =
        std::max({popupTextWidth(caption, kBoxTextHeight), popupTextWidth(message, kBoxTextHeight), 160}) +
        24;
    const int32_t height = 4 * kBoxTextHeight + 40;
    const PixelPoint origin = owner.clientOrigin();
    const PixelRect area = owner.clientRect();
    const int32_t left = origin.x + (area.width() - width) / 2;
    const int32_t top = origin.y + (area.height() - height) / 2;
    const PixelRect okButton{left + width / 2 - 80, top + height - 32, left + width / 2 - 10,
                             top + height - 8};
    const PixelRect cancelButton{left + width / 2 + 10, top + height - 32, left + width / 2 + 80,
                                 top + height - 8};
    std::optional<bool> answer;
    bool needsPaint = true;
    auto inside = [](const PixelRect& r, int x, int y)
    { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    X11Popup box(*this, {left, top, left + width, top + height},
                 [&](XEvent& e)
                 {
                     if (e.type == Expose)
                         needsPaint = true;
                     else if (e.type == KeyPress)
                     {
                         unsigned long sym = 0;
                         typedText(e.xkey, &sym);
                         if (sym == XK_Return || sym == XK_KP_Enter)
                             answer = true;
                         else if (sym == XK_Escape)
                             answer = false;
                     }
                     else if (e.type == ButtonRelease && e.xbutton.button == Button1)
                     {
                         if (inside(okButton, e.xbutton.x_root, e.xbutton.y_root))
                             answer = true;
                         else if (inside(cancelButton, e.xbutton.x_root, e.xbutton.y_root))
                             answer = false;
                     }
                 });
    auto paintBox = [&](cairo_t* cr)
    {
        drawPopupText(cr, caption, 12, 8, kBoxTextHeight, 0x000000);
        drawPopupText(cr, message, 12, 16 + kBoxTextHeight * 1.5, kBoxTextHeight, 0x202020);
        for (const auto& [button, label] : {std::pair{okButton, "OK"}, std::pair{cancelButton, "Cancel"}})
        {
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            cairo_rectangle(cr, button.left - left, button.top - top, button.width(), button.height());
            cairo_fill(cr);
            drawPopupText(cr, label, button.left - left + 8, button.top - top + 4, kBoxTextHeight, 0x000000);
        }
    };
    box.grab();
    runModal(
        [&]
        {
            if (needsPaint)
            {
                needsPaint = false;
                box.paint(paintBox);
            }
            return answer.has_value();
        },
        tick);
    box.ungrab();
    return *answer;
}

std::optional<std::string> X11WindowBackend::runFileChooser(IChildWindow*, const FileChooserRequest& request,
                                                            const ModalTick& tick)
{
    return runExternalFileChooser(
        request,
        [&](int descriptor, const std::function<bool()>& done)
        {
            using Clock = std::chrono::steady_clock;
            auto nextTick = Clock::now() + std::chrono::milliseconds(15);
            while (!done())
            {
                dispatchEvents();
                pollfd fds[2] = {{descriptor, POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}};
                poll(fds, 2, 15);
                if (Clock::now() >= nextTick)
                {
                    nextTick = Clock::now() + std::chrono::milliseconds(15);
                    if (tick)
                        tick();
                }
            }
        });
}

} // namespace VexaGuiHosting
