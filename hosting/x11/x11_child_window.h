#pragma once
// The frame's child window on X11, with its back buffer and tooltip window. [UI thread]

#include "hosting/i_window_backend.h"
#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_window_backend.h"
#include "hosting/x11/x11_xembed.h"

#include <X11/Xlib.h>

#include <vector>

namespace VexaGuiHosting
{

class X11ChildWindow final : public IChildWindow
{
public:
    // Made by X11WindowBackend::createChildWindow; `window` is already created and mapped, with
    // `format` (its parent's).
    X11ChildWindow(X11WindowBackend& backend, Window window, int32_t width, int32_t height,
                   const PixelFormat& format, IWindowEvents& events);
    // Destroys the tooltip window and the child window (unless the host destroyed it already) and
    // stops their events.
    ~X11ChildWindow() override;

    uintptr_t nativeHandle() const override { return window_; }
    PixelRect clientRect() const override { return {0, 0, width_, height_}; }
    double dpiX() const override { return dpi_; }
    double dpiY() const override { return dpi_; }
    PixelPoint clientOrigin() const override;
    void invalidate(const PixelRect& rect) override;
    std::vector<PixelRect> takeUpdateRegion() override;
    std::unique_ptr<IWindowPaint> beginPaint(vexa::drawing::Factory& factory) override;
    bool present(const std::vector<PixelRect>& rects) override;
    void setCapture() override;
    void releaseCapture() override;
    bool hasCapture() const override { return captured_; }
    std::optional<PixelPoint> pointerOverWindow() const override;
    bool createTooltip() override;
    void showTooltip(const std::u16string& text) override;
    void hideTooltip() override;

    // The back buffer paints draw into (ARGB32, the client size).
    cairo_surface_t* backBuffer() const { return buffer_; }
    bool needsPaint() const { return !destroyed_ && !region_.empty(); }
    IWindowEvents& events() { return events_; }
    // The window went with its parent (the host destroyed its window before closing the editor):
    // from then on nothing is drawn and no request names it.
    bool destroyed() const { return destroyed_; }
    // What an XEmbed host has told the window.
    const XEmbedState& xembed() const { return xembed_; }

private:
    void handle(XEvent& event);

    X11WindowBackend& backend_;
    Display* display_;
    Window window_;
    int32_t width_, height_;
    double dpi_ = 96.0;
    PixelFormat format_;
    IWindowEvents& events_;
    cairo_surface_t* buffer_;
    GC gc_;
    GC tooltipGc_ = nullptr; // the tooltip has the screen's format, which may not be the window's
    std::vector<PixelRect> region_;
    bool captured_ = false;
    Window tooltip_ = 0;
    bool destroyed_ = false;
    XEmbedState xembed_;
};

} // namespace VexaGuiHosting
