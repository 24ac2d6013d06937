/*
 * Plays the embedder's side of XEmbed on one connection. The constructor widens the socket
 * window's event mask so that children made or reparented there are reported, and pump() drains
 * the queue and dispatches. The first such child goes to embed(), which reads `_XEMBED_INFO`,
 * refuses a client without it, and otherwise maps the client when asked and sends the three
 * opening messages. PropertyNotify on that property reruns followFlags(). DestroyNotify of the
 * client sets Gone and clears client_, so a later child can be embedded again.
 */
#include "hosting/testing/xembed_host.h"

#include <algorithm>

namespace hosting_testing
{
namespace
{
// The protocol's numbers, written down here on their own so that a wrong one on the client's side
// shows.
constexpr long kProtocolVersion = 0;
constexpr long kFlagMapped = 1 << 0;
constexpr long kEmbeddedNotify = 0;
constexpr long kWindowActivate = 1;
constexpr long kFocusIn = 4;
constexpr long kFocusCurrent = 1;
} // namespace

XEmbedHost::XEmbedHost(Display* display, Window socket)
    : display_(display), socket_(socket), info_(XInternAtom(display, "_XEMBED_INFO", False)),
      xembed_(XInternAtom(display, "_XEMBED", False))
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, socket_, &attributes);
    // Keeps the events this connection already selected on the socket and only adds substructure
    // notification, since XSelectInput replaces the whole mask.
    XSelectInput(display_, socket_, attributes.your_event_mask | SubstructureNotifyMask);
    XSync(display_, False);
}

void XEmbedHost::pump()
{
    // Syncing first makes the server's pending events arrive before XPending counts them.
    XSync(display_, False);
    while (XPending(display_) > 0)
    {
        XEvent e;
        XNextEvent(display_, &e);
        // client_ == 0 takes only the first child; a refused client keeps client_ set, so later
        // children are ignored too.
        if (e.type == CreateNotify && e.xcreatewindow.parent == socket_ && client_ == 0)
            embed(e.xcreatewindow.window);
        else if (e.type == ReparentNotify && e.xreparent.parent == socket_ && client_ == 0)
            embed(e.xreparent.window);
        else if (e.type == PropertyNotify && e.xproperty.window == client_ && e.xproperty.atom == info_)
            followFlags();
        else if (e.type == DestroyNotify && e.xdestroywindow.window == client_ && client_ != 0)
        {
            state_ = State::Gone;
            client_ = 0;
        }
    }
}

void XEmbedHost::embed(Window client)
{
    client_ = client;
    XSelectInput(display_, client_, PropertyChangeMask | StructureNotifyMask);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads two 32-bit items of type `_XEMBED_INFO`: the version, then the flags.
    const bool read = XGetWindowProperty(display_, client_, info_, 0, 2, False, info_, &type, &format, &count,
                                         &after, &data) == Success;
    if (!read || type != info_ || format != 32 || count < 2)
    {
        if (data != nullptr)
            XFree(data);
        state_ = State::Refused;
        return;
    }
    // Xlib hands format-32 items back as one long each, whatever the platform's long size.
    const long* words = reinterpret_cast<const long*>(data);
    version_ = words[0];
    flags_ = words[1];
    XFree(data);
    if (flags_ & kFlagMapped)
        XMapWindow(display_, client_);
    state_ = State::Embedded;
    // EMBEDDED_NOTIFY carries the socket window as data1 and the lower of the client's version and
    // this host's as data2; for example, a client version of 1 gives 0.
    send(kEmbeddedNotify, 0, static_cast<long>(socket_), std::min(version_, kProtocolVersion));
    send(kWindowActivate);
    send(kFocusIn, kFocusCurrent);
}

void XEmbedHost::followFlags()
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, client_, info_, 0, 2, False, info_, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr)
        return;
    if (format == 32 && count >= 2)
    {
        // Only the flags word is followed; the version stays as it was read at embedding.
        flags_ = reinterpret_cast<const long*>(data)[1];
        if (flags_ & kFlagMapped)
            XMapWindow(display_, client_);
        else
            XUnmapWindow(display_, client_);
    }
    XFree(data);
    XSync(display_, False);
}

bool XEmbedHost::clientMapped()
{
    XWindowAttributes attributes{};
    // No client, or a window that can no longer be queried, counts as unmapped.
    return client_ != 0 && XGetWindowAttributes(display_, client_, &attributes) &&
           attributes.map_state != IsUnmapped;
}

void XEmbedHost::send(long message, long detail, long data1, long data2)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = client_;
    e.xclient.message_type = xembed_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = message;
    e.xclient.data.l[2] = detail;
    e.xclient.data.l[3] = data1;
    e.xclient.data.l[4] = data2;
    // With an empty event mask the event goes to the connection that created the client window.
    XSendEvent(display_, client_, False, NoEventMask, &e);
    XSync(display_, False);
}

} // namespace hosting_testing
