#include "hosting/native_window.h"

#include "hosting/x11/x11_window_backend.h"

namespace VexaGuiHosting
{

std::unique_ptr<IWindowBackend> openNativeWindowBackend()
{
    return X11WindowBackend::open();
}

std::shared_ptr<TimerBackend> makeNativeUiTimers()
{
    // An X11 host that wants the plug-in's timers on its thread offers its run loop.
    return nullptr;
}

} // namespace VexaGuiHosting
