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
    // Read afresh for each view: the desktop's scale may have changed since the last editor opened.
    // A short-lived connection costs about what the frame's own does, once per view.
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
