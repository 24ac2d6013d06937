#include "hosting/x11/x11_xembed.h"

namespace VexaGuiHosting
{

void setXEmbedInfo(Display* display, Window window)
{
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    // Format-32 property data is an array of long, whatever its width.
    const long value[2] = {kXEmbedVersion, kXEmbedMapped};
    XChangeProperty(display, window, info, info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
}

bool applyXEmbedMessage(Display* display, const XEvent& event, XEmbedState& state)
{
    if (event.type != ClientMessage || event.xclient.format != 32 ||
        event.xclient.message_type != XInternAtom(display, "_XEMBED", False))
        return false;
    switch (event.xclient.data.l[1])
    {
    case kXEmbedEmbeddedNotify:
        state.embedder = static_cast<Window>(event.xclient.data.l[3]);
        break;
    case kXEmbedWindowActivate:
        state.active = true;
        break;
    case kXEmbedWindowDeactivate:
        state.active = false;
        break;
    case kXEmbedFocusIn:
        state.focused = true;
        break;
    case kXEmbedFocusOut:
        state.focused = false;
        break;
    default:
        break; // modality and the rest: the window has no focus chain and no modal state to follow
    }
    return true;
}

} // namespace VexaGuiHosting
