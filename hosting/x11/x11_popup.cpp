/*
 * Implements the popup window and the drawing and input helpers that menus and boxes share. A
 * popup is an override-redirect child of the root whose events the backend routes to a sink, and
 * whose pointer and keyboard grab the backend takes and gives back. Each paint draws into a fresh
 * RGB24 Cairo image and copies it to the window through putSurface. Text is both drawn and
 * measured through makeTextLayout, so measured sizes match drawn ones. Session answers are queued
 * on the backend to run after dispatch, and are skipped once the session is gone.
 */
#include "hosting/x11/x11_popup.h"

#include "engine/util/float_to_int.h"

#include <X11/Xutil.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

namespace VexaGuiHosting
{
// Pango sizes are in units of PANGO_SCALE per pixel. A height below 1 is raised to 1, and a
// wrapWidth of zero or less leaves the text on one line.
PangoLayout* makeTextLayout(cairo_t* cr, const std::string& utf8, int32_t pixelHeight, int32_t wrapWidth)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font,
                                             static_cast<double>(std::max(pixelHeight, 1)) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (wrapWidth > 0)
    {
        pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

X11Popup::X11Popup(X11WindowBackend& backend, const PixelRect& screenRect, X11WindowBackend::EventSink sink)
    : backend_(backend), display_(backend.display()), rect_(screenRect)
{
    // X rejects a window with zero width or height, so an empty rect grows to one pixel; left 10,
    // right 10 becomes right 11.
    if (rect_.width() < 1)
        rect_.right = rect_.left + 1;
    if (rect_.height() < 1)
        rect_.bottom = rect_.top + 1;
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from moving or decorating the popup, so it lands
    // exactly at rect_.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), rect_.left, rect_.top,
                            static_cast<unsigned>(rect_.width()), static_cast<unsigned>(rect_.height()), 1,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // Routing comes before mapping so that the first Expose already reaches the sink.
    backend_.route(window_, std::move(sink));
    XMapRaised(display_, window_);
    XFlush(display_);
}

X11Popup::~X11Popup()
{
    // The grab is released before the window is unrouted and destroyed, so the popup that grabbed
    // earlier gets its grab back.
    if (grabbed_)
        backend_.releaseGrab(window_);
    backend_.unroute(window_);
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XFlush(display_);
}

void X11Popup::grab()
{
    grabbed_ = true;
    backend_.takeGrab(window_);
}

void X11Popup::selectMore(long mask)
{
    XWindowAttributes attributes{};
    // XSelectInput replaces the whole mask, so the current selection is read and ORed in to keep
    // the constructor's events.
    XGetWindowAttributes(display_, window_, &attributes);
    XSelectInput(display_, window_, attributes.your_event_mask | mask);
}

void X11Popup::paint(const Painter& painter)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect_.width(), rect_.height());
    cairo_t* cr = cairo_create(image);
    // White matches the window's background pixel, so a repaint never flashes another colour.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    painter(cr);
    cairo_destroy(cr);
    putSurface(display_, window_, defaultPixelFormat(display_), gc_, image,
               {{0, 0, rect_.width(), rect_.height()}});
    cairo_surface_destroy(image);
    XFlush(display_);
}

PointerState queryPointer(Display* display, Window window)
{
    PointerState state;
    Window root = 0;
    // XQueryPointer returns False when the pointer is on another screen; the root window it
    // reports is not used.
    state.onScreen = XQueryPointer(display, window, &root, &state.child, &state.root.x, &state.root.y,
                                   &state.inWindow.x, &state.inWindow.y, &state.mask) != 0;
    return state;
}

PixelFormat defaultPixelFormat(Display* display)
{
    return {DefaultVisual(display, DefaultScreen(display)), DefaultDepth(display, DefaultScreen(display))};
}

bool putSurface(Display* display, Drawable drawable, const PixelFormat& format, GC gc,
                cairo_surface_t* surface, const std::vector<PixelRect>& rects)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // The XImage wraps Cairo's buffer without copying it, using Cairo's stride and 32-bit pixels,
    // which suit TrueColor at depth 24 or 32.
    XImage* image = XCreateImage(display, format.visual, static_cast<unsigned>(format.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(surface)),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                                 cairo_image_surface_get_stride(surface));
    if (image == nullptr)
        return false;
    for (const PixelRect& r : rects)
        XPutImage(display, drawable, gc, image, r.left, r.top, r.left, r.top,
                  static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
    // XDestroyImage frees the data pointer, so it is cleared first to leave Cairo's buffer to
    // cairo_surface_destroy.
    image->data = nullptr; // Cairo's pixels
    XDestroyImage(image);
    return true;
}

void drawPopupText(cairo_t* cr, const std::string& utf8, double x, double y, int32_t pixelHeight,
                   uint32_t colour, int32_t wrapWidth)
{
    PangoLayout* layout = makeTextLayout(cr, utf8, pixelHeight, wrapWidth);
    // Each byte becomes a 0 to 1 channel; 0x336699 gives red 0x33 / 255 = 0.2.
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         (colour & 0xFF) / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

int32_t popupTextWidth(const std::string& utf8, int32_t pixelHeight)
{
    return popupTextSize(utf8, pixelHeight).width;
}

PopupTextSize popupTextSize(const std::string& utf8, int32_t pixelHeight, int32_t wrapWidth)
{
    // A 1 x 1 surface only supplies a Cairo context for the layout; the size comes from the
    // layout's logical extents, not from drawing.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(image);
    PangoLayout* layout = makeTextLayout(cr, utf8, pixelHeight, wrapWidth);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return {width, height};
}

unsigned long keysymOf(XKeyEvent& key)
{
    KeySym sym = NoSymbol;
    char buffer[8];
    // Only the keysym is wanted; the text written to buffer is discarded.
    XLookupString(&key, buffer, sizeof buffer, &sym, nullptr);
    return sym;
}

void X11PopupSession::answerLater(std::function<void()> answer)
{
    backend_.runAfterDispatch(
        [alive = std::weak_ptr<int>(alive_), answer = std::move(answer)]
        {
            // alive_ dies with the session, which expires the weak pointer, so an answer queued by
            // a destroyed session is dropped.
            if (!alive.expired())
                answer();
        });
}

PixelRect screenRectOf(const IChildWindow& window)
{
    const PixelPoint origin = window.clientOrigin();
    const PixelRect area = window.clientRect();
    // Client origin (100, 50) with an area of 200 x 80 gives (100, 50, 300, 130).
    return {origin.x, origin.y, origin.x + area.width(), origin.y + area.height()};
}

bool isClickButton(unsigned int button)
{
    return button >= Button1 && button <= Button3;
}

int32_t popupPixels(double dips, double scale)
{
    // Rounds to the nearest pixel, at least 1: 7 DIPs at 1.25 give 8.75 + 0.5, so 9; 0.2 DIPs at
    // 1.0 give 0, raised to 1.
    return std::max(1, floorToInt32(dips * scale + 0.5));
}

bool inside(const PixelRect& r, int x, int y)
{
    // Right and bottom are exclusive, so adjacent rects never both contain a point.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace VexaGuiHosting
