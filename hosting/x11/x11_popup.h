#pragma once
// A popup of our own on X11: an override-redirect window at a screen rectangle, drawn with Cairo
// into an image and copied whole to the window, that owns the pointer and keyboard while it is the
// newest grabbing popup. Menus, the text box and the OK/Cancel box are made of these; each is a
// session (an IPopup) that answers after the event dispatch. [UI thread]

#include "hosting/window_types.h"
#include "hosting/x11/x11_window_backend.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <pango/pango-layout.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VexaGuiHosting
{

class X11Popup
{
public:
    using Painter = std::function<void(cairo_t*)>;

    // Maps the window at `screenRect` (clamped to at least 1 x 1) and routes its events to `sink`.
    X11Popup(X11WindowBackend& backend, const PixelRect& screenRect, X11WindowBackend::EventSink sink);
    ~X11Popup();
    X11Popup(const X11Popup&) = delete;
    X11Popup& operator=(const X11Popup&) = delete;

    // Grabs pointer and keyboard for this window until it is destroyed: every pointer and key
    // event comes here (x_root and y_root say where), none reaches another window; the popup that
    // grabbed before gets its grab back when this one goes.
    void grab();
    // Draws with `painter` (origin at the window's top-left) and shows the result.
    void paint(const Painter& painter);
    const PixelRect& rect() const { return rect_; }
    // Adds `mask` to the events the window selects (an input method's filter events).
    void selectMore(long mask);
    Window window() const { return window_; }

private:
    X11WindowBackend& backend_;
    Display* display_;
    PixelRect rect_;
    Window window_;
    GC gc_;
    bool grabbed_ = false;
};

// The base of a menu or box session: its answer runs after the current event dispatch (never inside
// a window's own event handler) and only while the session lives.
class X11PopupSession : public IPopup
{
public:
    explicit X11PopupSession(X11WindowBackend& backend) : backend_(backend) {}

protected:
    // `answer` must not refer to the session: the answer usually destroys it.
    void answerLater(std::function<void()> answer);
    X11WindowBackend& backend_;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

bool inside(const PixelRect& r, int x, int y);

// A measure of a menu or box, given in DIPs, in whole pixels at `scale`: at least one.
int32_t popupPixels(double dips, double scale);

// `window`'s client area in screen pixels, where its boxes are centred.
PixelRect screenRectOf(const IChildWindow& window);

// Buttons 1 to 3 click. The wheel's notches come as presses and releases of buttons 4 to 7: they
// never choose, confirm or close a popup.
bool isClickButton(unsigned int button);

// Where the pointer is: on the root and relative to `window`, the child of `window` under it (0
// when none) and the button and modifier state. `onScreen` is false when it is on another screen.
struct PointerState
{
    bool onScreen = false;
    PixelPoint root;
    PixelPoint inWindow;
    Window child = 0;
    unsigned int mask = 0;
};
PointerState queryPointer(Display* display, Window window);

// The visual and depth of a drawable: a window's own, which may differ from the screen's default
// (a host's ARGB window has 32 bits).
struct PixelFormat
{
    Visual* visual;
    int depth;
};
// The screen's default, which windows made on the root with CopyFromParent have (our popups).
PixelFormat defaultPixelFormat(Display* display);

// Copies `rects` of an RGB24 or ARGB32 image surface to `drawable` (TrueColor of `format`, 24 or 32
// bits), from and to the same positions; false when the image cannot be made.
bool putSurface(Display* display, Drawable drawable, const PixelFormat& format, GC gc,
                cairo_surface_t* surface, const std::vector<PixelRect>& rects);

// Text drawn and measured with Pango in a font whose characters are `pixelHeight` pixels high (the
// em size). `colour` is 0xRRGGBB; the text's top edge is at `y`. With a `wrapWidth` (pixels) the
// text breaks into lines no wider, between words where it can; without (-1) it is one line.
// A Pango layout of `utf8` in that font for `cr`; the caller unreferences it.
PangoLayout* makeTextLayout(cairo_t* cr, const std::string& utf8, int32_t pixelHeight,
                            int32_t wrapWidth = -1);
void drawPopupText(cairo_t* cr, const std::string& utf8, double x, double y, int32_t pixelHeight,
                   uint32_t colour, int32_t wrapWidth = -1);
int32_t popupTextWidth(const std::string& utf8, int32_t pixelHeight);
// The width and height of the text as drawPopupText lays it out (its lines' logical extents).
struct PopupTextSize
{
    int32_t width = 0;
    int32_t height = 0;
};
PopupTextSize popupTextSize(const std::string& utf8, int32_t pixelHeight, int32_t wrapWidth = -1);
// The keysym of a key press (without an input method).
unsigned long keysymOf(XKeyEvent& key);

} // namespace VexaGuiHosting
