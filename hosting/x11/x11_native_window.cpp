#include "hosting/native_window.h"

#include "hosting/x11/screen_dpi.h"
#include "hosting/x11/x11_window_backend.h"

#include <X11/Xlib.h>

namespace VexaGuiHosting
{

std::unique_ptr<IWindowBackend> openNativeWindowBackend()
{
    return X11WindowBackend::open();
}

double nativeScreenDpi()
{
    // The DPI the editor's frames read on their own connections; a connection of its own only
    // before any was read.
    if (const std::optional<double> known = lastScreenDpi())
        return *known;
    Display* display = XOpenDisplay(nullptr);
    const double dpi = screenDpi(display);
    if (display != nullptr)
        XCloseDisplay(display);
    return dpi;
}

std::shared_ptr<TimerBackend> makeNativeUiTimers()
{
    // An X11 host that wants the plug-in's timers on its thread offers its run loop.
    return nullptr;
}

} // namespace VexaGuiHosting
