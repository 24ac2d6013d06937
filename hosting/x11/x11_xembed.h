#pragma once
// The client side of the XEmbed protocol for the frame's child window: the `_XEMBED_INFO` property
// that tells an XEmbed host how to embed the window, and the `_XEMBED` messages the host sends it.
// Hosts that know nothing of XEmbed ignore both. [UI thread]

#include <X11/Xlib.h>

namespace VexaGuiHosting
{

// The protocol version we speak, and the info flag that asks the host to keep the window mapped.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;

// The messages of the protocol (the second data word of an `_XEMBED` client message).
enum XEmbedMessage : long
{
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 6,
    kXEmbedModalityOn = 10,
    kXEmbedModalityOff = 11,
};

// Sets `_XEMBED_INFO` (version, mapped) on `window`.
void setXEmbedInfo(Display* display, Window window);

// What the host has told the window through `_XEMBED` messages.
struct XEmbedState
{
    Window embedder = 0;  // the host's window, from EMBEDDED_NOTIFY; 0 until then
    bool active = false;  // the host's top-level window is active
    bool focused = false; // the window has the host's keyboard focus
};

// Applies `event` when it is an `_XEMBED` message; false for any other event.
bool applyXEmbedMessage(Display* display, const XEvent& event, XEmbedState& state);

} // namespace VexaGuiHosting
