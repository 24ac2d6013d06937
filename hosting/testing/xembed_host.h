#pragma once
// The embedder's side of the XEmbed protocol, as a strict host follows it: it watches its socket
// window for a client window that appears in it (made there, or reparented into it), reads the
// client's `_XEMBED_INFO` [version, flags] and, when there is none, refuses the client (a strict
// host gives up at once). Otherwise it maps the client when its flags ask for it (XEMBED_MAPPED),
// follows later changes of the flags, and tells the client EMBEDDED_NOTIFY (its own window and
// the protocol version), then WINDOW_ACTIVATE and FOCUS_IN, as the top-level window it lives in is
// active and focused. [test thread]

#include <X11/Xlib.h>

namespace hosting_testing
{

class XEmbedHost
{
public:
    enum class State
    {
        Waiting,  // no client yet
        Embedded, // a client with `_XEMBED_INFO`, told it is embedded
        Refused,  // a client without `_XEMBED_INFO`
        Gone,     // the embedded client was destroyed
    };

    // Watches `socket`, a window of `display` (the host's own connection), from now on.
    XEmbedHost(Display* display, Window socket);
    XEmbedHost(const XEmbedHost&) = delete;
    XEmbedHost& operator=(const XEmbedHost&) = delete;

    // Reads the events that have arrived and acts on them.
    void pump();

    State state() const { return state_; }
    Window client() const { return client_; }
    long clientVersion() const { return version_; }
    long clientFlags() const { return flags_; }
    // Whether the client is mapped, as the host last saw it.
    bool clientMapped();

    // Sends the `_XEMBED` message `message` to the client, with its detail and data words.
    void send(long message, long detail = 0, long data1 = 0, long data2 = 0);

private:
    void embed(Window client);
    void followFlags();

    Display* display_;
    Window socket_;
    Atom info_;
    Atom xembed_;
    State state_ = State::Waiting;
    Window client_ = 0;
    long version_ = -1;
    long flags_ = 0;
};

} // namespace hosting_testing
