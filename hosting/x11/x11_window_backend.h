#pragma once
// The window backend on X11 (Xlib): the frame's child window inside the host's parent window, its
// back buffer copied to the screen by rectangles (XPutImage), the pointer grab as capture, an
// override-redirect tooltip window, and menus, the text box and OK/Cancel boxes as modal
// override-redirect windows of our own drawn with Cairo and Pango. The file chooser is an external
// program ("zenity", else "kdialog") started with an argument vector, never through a shell.
// One connection to the display per backend. Everything here: [UI thread].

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
    int eventDescriptor() const override;
    int32_t modifierKeyState() const override;
    int32_t runMenu(IChildWindow& owner, const MenuRequest& request, const ModalTick& tick) override;
    bool runTextBox(IChildWindow& owner, const TextBoxRequest& request, std::string& text,
                    const ModalTick& tick) override;
    bool runOkCancel(IChildWindow& owner, const std::string& caption, const std::string& message,
                     const ModalTick& tick) override;
    std::optional<std::string> runFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                                              const ModalTick& tick) override;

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
    // Dispatches events until `done` answers true, calling `tick` every 15 ms meanwhile.
    void runModal(const std::function<bool()>& done, const ModalTick& tick);

private:
    explicit X11WindowBackend(Display* display) : display_(display) {}

    Display* display_;
    std::map<Window, EventSink> sinks_;
    std::vector<X11ChildWindow*> children_;
};

// Modifier bits of an X event state.
int32_t modifiersOf(unsigned int state);

} // namespace VexaGuiHosting
