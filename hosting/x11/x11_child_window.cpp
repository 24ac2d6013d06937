/*
 * Runs one X11 child window for the frame. Paints draw into a cairo ARGB32 buffer of the client
 * size, damaged rectangles collect in region_, and present copies the listed rectangles to the
 * window. The constructor routes the window's events to handle, and the destructor unroutes them
 * before freeing the server resources. Once a DestroyNotify for the window arrives, destroyed_
 * makes invalidate, present, setCapture, pointerOverWindow and showTooltip skip their work, and
 * the destructor does not destroy the window again. A tooltip window on the root is made on demand
 * and drawn with its own GC.
 */
#include "hosting/x11/x11_child_window.h"

#include "hosting/x11/cairo_window_paint.h"
#include "hosting/x11/screen_dpi.h"
#include "hosting/x11/x11_popup.h"

#include "engine/util/utf8.h"

#include <X11/Xutil.h>

namespace VexaGuiHosting
{
namespace
{
// The same pixel height sizes and draws the tooltip text; with 4 pixels of padding on each side
// the box is 22 pixels high.
constexpr int32_t kTooltipTextHeight = 14;

PointerButton buttonOf(unsigned int button)
{
    switch (button)
    {
    case Button1:
        return PointerButton::Left;
    case Button2:
        return PointerButton::Middle;
    case Button3:
        return PointerButton::Right;
    default:
        return PointerButton::NoButton; // wheel steps and extra buttons are not pointer messages
    }
}
} // namespace

X11ChildWindow::X11ChildWindow(X11WindowBackend& backend, Window window, int32_t width, int32_t height,
                               const PixelFormat& format, IWindowEvents& events)
    : backend_(backend), display_(backend.display()), window_(window), width_(width), height_(height),
      format_(format), events_(events),
      buffer_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      gc_(XCreateGC(display_, window, 0, nullptr))
{
    // The DPI is read once; dpiX and dpiY both report it, and beginPaint scales by it.
    dpi_ = screenDpi(display_);
    // The lambda captures this, so the route must be removed (as the destructor does) before the
    // object goes.
    backend_.route(window_, [this](XEvent& e) { handle(e); });
    backend_.addChild(this);
}

X11ChildWindow::~X11ChildWindow()
{
    // Once unrouted, events dispatched later for window_ no longer reach this object.
    backend_.removeChild(this);
    backend_.unroute(window_);
    // After a DestroyNotify, captured_ is already false, so no ungrab is sent for a grab the
    // server has ended.
    if (captured_)
        XUngrabPointer(display_, CurrentTime);
    if (tooltip_ != 0)
    {
        XDestroyWindow(display_, tooltip_);
        XFreeGC(display_, tooltipGc_);
    }
    XFreeGC(display_, gc_);
    // Destroying a window the server already removed would only raise another X error.
    if (!destroyed_)
        XDestroyWindow(display_, window_);
    // XSync sends the queued frees and the destroy, and collects their errors before the
    // destructor returns.
    XSync(display_, False);
    cairo_surface_destroy(buffer_);
}

PixelPoint X11ChildWindow::clientOrigin() const
{
    int x = 0;
    int y = 0;
    Window child = 0;
    // This translates the window's 0,0 into root coordinates.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
}

void X11ChildWindow::invalidate(const PixelRect& rect)
{
    // Rectangles are appended without merging. Empty ones and any that arrive after destruction
    // are dropped.
    if (!destroyed_ && !rect.empty())
        region_.push_back(rect);
}

std::vector<PixelRect> X11ChildWindow::takeUpdateRegion()
{
    std::vector<PixelRect> taken;
    // The swap leaves region_ empty, so each rectangle is handed out once.
    taken.swap(region_);
    return taken;
}

std::unique_ptr<IWindowPaint> X11ChildWindow::beginPaint(vexa::drawing::Factory& factory)
{
    // The scale is dpi / 96 on both axes; for example, 144 dpi gives 1.5.
    return std::make_unique<CairoWindowPaint>(factory, buffer_, dpi_ / 96.0, dpi_ / 96.0);
}

bool X11ChildWindow::present(const std::vector<PixelRect>& rects)
{
    if (destroyed_)
        return true; // nothing to show it in; remaking the drawing resources would not help
    const bool shown = putSurface(display_, window_, format_, gc_, buffer_, rects);
    XFlush(display_);
    return shown;
}

void X11ChildWindow::setCapture()
{
    if (destroyed_)
        return;
    // captured_ is set only when the server answers GrabSuccess, so a refused grab leaves
    // hasCapture false. The grab reports only button and motion events.
    captured_ =
        XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    XFlush(display_);
}

void X11ChildWindow::releaseCapture()
{
    // Without a grab of our own, no request is sent.
    if (!captured_)
        return;
    captured_ = false;
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
}

std::optional<PixelPoint> X11ChildWindow::pointerOverWindow() const
{
    if (destroyed_)
        return std::nullopt;
    const PointerState p = queryPointer(display_, window_);
    // Gives no point when the pointer is on another screen, over a child of the window, or outside
    // [0, width) × [0, height); with width 200, x = 200 is outside.
    if (!p.onScreen || p.child != None || p.inWindow.x < 0 || p.inWindow.y < 0 || p.inWindow.x >= width_ ||
        p.inWindow.y >= height_)
        return std::nullopt;
    return p.inWindow;
}

bool X11ChildWindow::createTooltip()
{
    if (tooltip_ != 0)
        return true;
    XSetWindowAttributes attributes{};
    // An override-redirect window is placed and mapped without the window manager's handling.
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFFFFE1;
    // The window starts at 1×1 with a 1-pixel border; showTooltip sizes and moves it each time.
    tooltip_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 1, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    if (tooltip_ != 0)
        tooltipGc_ = XCreateGC(display_, tooltip_, 0, nullptr);
    return tooltip_ != 0;
}

void X11ChildWindow::showTooltip(const std::u16string& text)
{
    if (tooltip_ == 0 || destroyed_)
        return;
    const std::string utf8 = encodeUtf8(text);
    const PointerState pointer = queryPointer(display_, window_);
    // The text is drawn at x 4, so 8 adds 4 pixels on each side.
    const int32_t width = popupTextWidth(utf8, kTooltipTextHeight) + 8;
    const int32_t height = kTooltipTextHeight + 8;
    // Placed 12 pixels right of and 20 below the pointer, in root coordinates.
    XMoveResizeWindow(display_, tooltip_, pointer.root.x + 12, pointer.root.y + 20,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
    XMapRaised(display_, tooltip_);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(image);
    // These components match the bytes of background_pixel, so the painted image and the window's
    // background have the same colour.
    cairo_set_source_rgb(cr, 1, 1, 0xE1 / 255.0);
    cairo_paint(cr);
    drawPopupText(cr, utf8, 4, 2, kTooltipTextHeight, 0x000000);
    cairo_destroy(cr);
    XSync(display_, False); // mapped before the pixels arrive
    // The tooltip is a child of the root, so its pixels use the screen's default format.
    putSurface(display_, tooltip_, defaultPixelFormat(display_), tooltipGc_, image, {{0, 0, width, height}});
    cairo_surface_destroy(image);
    XFlush(display_);
}

void X11ChildWindow::hideTooltip()
{
    if (tooltip_ != 0)
    {
        XUnmapWindow(display_, tooltip_);
        XFlush(display_);
    }
}

void X11ChildWindow::handle(XEvent& e)
{
    // XEmbed messages update xembed_ and go no further.
    if (applyXEmbedMessage(display_, e, xembed_))
        return;
    switch (e.type)
    {
    case DestroyNotify:
        // Only the child window's own destruction sets the flag.
        if (e.xdestroywindow.window == window_)
        {
            destroyed_ = true;
            captured_ = false; // the server ended the grab with the window
            // Pending rectangles are dropped, so needsPaint stays false from now on.
            region_.clear();
        }
        break;
    case Expose:
        // X gives x, y, width and height; the rectangle takes edges, so x 10 with width 5 spans 10
        // to 15.
        invalidate({e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        break;
    case MotionNotify:
        events_.onPointer({PointerAction::Move,
                           PointerButton::NoButton,
                           {e.xmotion.x, e.xmotion.y},
                           modifiersOf(e.xmotion.state)});
        break;
    case ButtonPress:
    case ButtonRelease:
    {
        const PointerButton button = buttonOf(e.xbutton.button);
        // A button that maps to NoButton sends neither a press nor a release.
        if (button == PointerButton::NoButton)
            break;
        events_.onPointer({e.type == ButtonPress ? PointerAction::Press : PointerAction::Release,
                           button,
                           {e.xbutton.x, e.xbutton.y},
                           modifiersOf(e.xbutton.state)});
        break;
    }
    default:
        break;
    }
}

} // namespace VexaGuiHosting
