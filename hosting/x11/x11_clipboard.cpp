// The X11 backend's clipboard: the text box's copies and cuts, offered as UTF8_STRING by an unmapped
// window of the backend's own, so that they outlive the box.

#include "hosting/x11/x11_window_backend.h"

#include <X11/Xatom.h>

namespace VexaGuiHosting
{

void X11WindowBackend::setClipboardText(std::string utf8, Time time)
{
    if (clipboardWindow_ == 0)
    {
        clipboardWindow_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, 0);
        route(clipboardWindow_, [this](XEvent& e) { serveClipboard(e); });
    }
    clipboardText_ = std::move(utf8);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), clipboardWindow_, time);
    XFlush(display_);
}

void X11WindowBackend::serveClipboard(const XEvent& event)
{
    if (event.type == SelectionClear)
    {
        clipboardText_.clear();
        return;
    }
    if (event.type != SelectionRequest)
        return;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display_, "TARGETS", False);
    // A requestor of the oldest kind names no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    XEvent reply{};
    reply.xselection = {SelectionNotify, 0,    True,        display_, request.requestor, request.selection,
                        request.target,  None, request.time};
    if (request.target == targets)
    {
        const Atom offered[] = {targets, utf8};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = property;
    }
    else if (request.target == utf8)
    {
        XChangeProperty(display_, request.requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clipboardText_.data()),
                        static_cast<int>(clipboardText_.size()));
        reply.xselection.property = property;
    }
    // Any other target is refused (property None). A requestor gone meanwhile is an X error,
    // counted as every error on this connection is.
    XSendEvent(display_, request.requestor, False, 0, &reply);
    XFlush(display_);
}

} // namespace VexaGuiHosting
