#pragma once
// A modal popup of our own on X11: an override-redirect window at a screen rectangle, drawn with
// Cairo into an image and copied whole to the window, with the pointer and keyboard grabbed while
// it is the top popup. Menus, the text box and the OK/Cancel box are made of these. [UI thread]

#include "hosting/window_types.h"
#include "hosting/x11/x11_window_backend.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <functional>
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

    // Grabs pointer and keyboard for this window (events elsewhere arrive here in root coordinates).
    void grab();
    void ungrab();
    // Draws with `painter` (origin at the window's top-left) and shows the result.
    void paint(const Painter& painter);
    const PixelRect& rect() const { return rect_; }
    Window window() const { return window_; }

private:
    X11WindowBackend& backend_;
    Display* display_;
    PixelRect rect_;
    Window window_;
    GC gc_;
};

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

// Text drawn and measured with Pango in a font of `pixelHeight`. `colour` is 0xRRGGBB.
void drawPopupText(cairo_t* cr, const std::string& utf8, double x, double y, int32_t pixelHeight,
                   uint32_t colour);
int32_t popupTextWidth(const std::string& utf8, int32_t pixelHeight);
// The UTF-8 text a key press types, or empty (control keys).
std::string typedText(XKeyEvent& key, unsigned long* keysym);

} // namespace VexaGuiHosting
