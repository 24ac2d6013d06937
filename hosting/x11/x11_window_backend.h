#pragma once
// The window backend on X11 (Xlib): the frame's child window inside the host's parent window, its
// back buffer copied to the screen by rectangles (XPutImage), the pointer grab as capture, an
// override-redirect tooltip window, and menus, the text box and OK/Cancel boxes as override-redirect
// windows of our own drawn with Cairo and Pango, carried on by dispatchEvents from the host's run
// loop (no loop of their own). Keys reach the text box through the X input method of the process's
// locale (dead keys, compose, input-method servers named by XMODIFIERS). File choosers run on a
// worker thread (the desktop's portal, else "zenity" or "kdialog" started with an argument vector,
// never through a shell), their outcome taken up by the event dispatch, the panel answering
// meanwhile (a chooser that never shows, a bus that never answers, holds nothing); the chooser's
// messages are boxes of our own that do not hold the run loop. One connection to the display per backend.
// Everything here: [UI thread].

#include "hosting/i_window_backend.h"

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VexaGuiHosting
{

class X11ChildWindow;

class X11WindowBackend final : public IWindowBackend
{
public:
    // Connects to `displayName` (null: $DISPLAY); null when the display cannot be opened.
    static std::unique_ptr<X11WindowBackend> open(const char* displayName = nullptr);
    // Closes the connection; every window made through it must be gone.
    ~X11WindowBackend() override;

    std::unique_ptr<IChildWindow> createChildWindow(uintptr_t parent, IWindowEvents& events) override;
    void dispatchEvents() override;
    // Reads the connection only when events may wait unannounced: when no run loop watches its
    // descriptor, or when requests made since it was last read may have brought events into Xlib's
    // queues with their replies (the descriptor no longer shows those). An idle editor's tick then
    // makes no system call, and answers false.
    bool dispatchOnTick() override;
    int eventDescriptor() const override;
    void setDescriptorWatched(bool watched) override { descriptorWatched_ = watched; }
    int32_t modifierKeyState() const override;
    std::unique_ptr<IPopup> openMenu(IChildWindow& owner, const MenuRequest& request,
                                     std::function<void(int32_t)> done) override;
    std::unique_ptr<IPopup> openTextBox(IChildWindow& owner, const TextBoxRequest& request,
                                        const std::string& text,
                                        std::function<void(std::optional<std::string>)> done) override;
    std::unique_ptr<IPopup> openOkCancel(IChildWindow& owner, const std::string& caption,
                                         const std::string& message, std::function<void(bool)> done) override;
    void startFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                          FileChooserDone done) override;

    Display* display() const { return display_; }
    // X errors the server answered on this connection so far (a window of the host's that went
    // away, say): counted, never ending the process.
    uint64_t errorCount() const;

    // Internal to the backend's windows: event routing by window id.
    using EventSink = std::function<void(XEvent&)>;
    void route(Window window, EventSink sink) { sinks_[window] = std::move(sink); }
    void unroute(Window window) { sinks_.erase(window); }
    void addChild(X11ChildWindow* child);
    void removeChild(X11ChildWindow* child);
    // The popups' grabs, newest last: `window` grabs pointer and keyboard now; when it lets go the
    // newest one left grabs again.
    void takeGrab(Window window);
    void releaseGrab(Window window);
    // Runs `work` once the events being dispatched now have been handled (or at the end of the next
    // dispatch).
    void runAfterDispatch(std::function<void()> work) { afterDispatch_.push_back(std::move(work)); }
    // The input method of the process's locale, opened on first use; null when there is none.
    XIM inputMethod();
    // Makes `utf8` the clipboard's text (a copy or cut in the text box, at the key's `time`),
    // served by a window of the backend's own while the backend lives or until another client
    // takes the clipboard.
    void setClipboardText(std::string utf8, Time time);

private:
    struct OpenChooser;

    explicit X11WindowBackend(Display* display);
    bool grab(Window window);
    // Answers a request for the clipboard's text, or forgets it when another client took it.
    void serveClipboard(const XEvent& event);
    // Takes up the outcome of every chooser that ended and every answered chooser message.
    void serviceFileChoosers();

    Display* display_;
    std::map<Window, EventSink> sinks_;
    std::vector<X11ChildWindow*> children_;
    std::vector<std::unique_ptr<OpenChooser>> choosers_;
    std::vector<Window> grabs_;
    std::vector<std::function<void()>> afterDispatch_;
    Window clipboardWindow_ = 0; // made on the first copy
    std::string clipboardText_;
    XIM inputMethod_ = nullptr;
    bool inputMethodTried_ = false;
    bool descriptorWatched_ = false;
    unsigned long readAt_ = 0; // NextRequest when dispatchEvents last found the connection empty
};

// Modifier bits of an X event state.
int32_t modifiersOf(unsigned int state);

} // namespace VexaGuiHosting
