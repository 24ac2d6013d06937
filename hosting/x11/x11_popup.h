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

// Text drawn and measured with Pango in a font of `pixelHeight`. `colour` is 0xRRGGBB.
void drawPopupText(cairo_t* cr, const std::string& utf8, double x, double y, int32_t pixelHeight,
                   uint32_t colour);
int32_t popupTextWidth(const std::string& utf8, int32_t pixelHeight);
// The UTF-8 text a key press types, or empty (control keys).
std::string typedText(XKeyEvent& key, unsigned long* keysym);

} // namespace VexaGuiHosting
