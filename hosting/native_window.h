#pragma once
// What the plug-in's view takes from this build's window-system form (hosting/x11 on Linux,
// hosting/win32 on Windows): its window backend, and the timers a host without a run loop ticks on
// its UI thread. [UI thread]

#include "hosting/i_window_backend.h"

#include "platform/timer_manager.h"

#include <memory>

namespace VexaGuiHosting
{

// The form's backend for the windows of one attached view; null when the window system cannot be
// reached (no X display, say).
std::unique_ptr<IWindowBackend> openNativeWindowBackend();

// The screen's whole DPI as it is now, as the form's child windows read it when they are made (96
// when the window system cannot be reached): the editor's window is sized by it, so it is read on
// every call (the desktop's scale may change while the host runs). About a millisecond at most.
double nativeScreenDpi();

// A timer backend that ticks on the calling (UI) thread through the window system's own message
// loop, for hosts that offer no run loop; null where the form has none (the timers then stay on
// the timer manager's own thread until a run loop is offered).
std::shared_ptr<TimerBackend> makeNativeUiTimers();

} // namespace VexaGuiHosting
