#pragma once
// The window system seen by the drawing frame and the platform dialogs. Each platform's form runs
// the real windows (hosting/x11 on Linux, hosting/win32 on Windows); the headless backend
// (hosting/testing) records what the frame asks and lets tests inject events. Everything here:
// [UI thread].

#include "hosting/window_types.h"

#include "sdk/drawing_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa::drawing
{
class Factory;
}

namespace VexaGuiHosting
{

// What a child window tells its owner (the drawing frame).
class IWindowEvents
{
public:
    // The window's update region is not empty: paint it (takeUpdateRegion gives the rectangles).
    virtual void onPaint() = 0;
    // A pointer move or button message.
    virtual void onPointer(const PointerEvent& event) = 0;
    // The window's dpiX or dpiY changed (it moved to a screen of another scale): the next paint
    // draws at the new scale, and the whole window needs it.
    virtual void onScaleChanged() = 0;

protected:
    ~IWindowEvents() = default;
};

// One paint of a child window: a drawing context of the frame's factory over the window's back
// buffer, drawing DIPs at the window's scale. The drawing is done once the object is destroyed;
// the window's present then shows it.
class IWindowPaint
{
public:
    virtual ~IWindowPaint() = default;
    virtual VexaDrawing_API::IMpDeviceContext& context() = 0;
};

// A child window inside the host's parent window, with a back buffer that is copied to the screen
// by rectangles, an optional tooltip window and the pointer capture. Destroying the object destroys
// every window it made (the tooltip too); no event reaches its owner afterwards.
class IChildWindow
{
public:
    virtual ~IChildWindow() = default;

    // The native handle (the X11 window id).
    virtual uintptr_t nativeHandle() const = 0;
    // (0, 0, width, height) in pixels.
    virtual PixelRect clientRect() const = 0;
    // Pixels per inch of the window's screen, horizontally and vertically (96 = no scaling).
    virtual double dpiX() const = 0;
    virtual double dpiY() const = 0;
    // The client origin in screen pixels (for placing menus and the text box).
    virtual PixelPoint clientOrigin() const = 0;

    // Adds `rect` to the update region; the owner's onPaint follows from the event dispatch.
    virtual void invalidate(const PixelRect& rect) = 0;
    // The update region's rectangles (as the window system keeps them), and the region emptied.
    virtual std::vector<PixelRect> takeUpdateRegion() = 0;
    // Makes the platform's drawing resources for `factory` now, as the window is made, where they
    // decide the colour form that images made from then on keep; otherwise the first paint does.
    virtual void prepareDrawing(vexa::drawing::Factory&) {}
    // Starts drawing into the back buffer (client size, scaled from DIPs by dpiX / 96 and
    // dpiY / 96); null when the window cannot be drawn now.
    virtual std::unique_ptr<IWindowPaint> beginPaint(vexa::drawing::Factory& factory) = 0;
    // Copies `rects` of the back buffer to the screen; false when the window system refused (the
    // frame then remakes its drawing resources).
    virtual bool present(const std::vector<PixelRect>& rects) = 0;

    virtual void setCapture() = 0;
    virtual void releaseCapture() = 0;
    virtual bool hasCapture() const = 0;
    // The pointer in client pixels when the window directly under it is this one; none otherwise.
    virtual std::optional<PixelPoint> pointerOverWindow() const = 0;

    // Makes the tooltip window; false when there can be none (the frame then shows no tooltips).
    virtual bool createTooltip() = 0;
    // Shows `text` (UTF-16) near the pointer; hides it. Without a tooltip window, nothing.
    virtual void showTooltip(const std::u16string& text) = 0;
    virtual void hideTooltip() = 0;
};

// Called about every 15 ms while the file chooser waits, so the frame keeps ticking.
using ModalTick = std::function<void()>;

// A menu or box that is open. Destroying it closes it at once, without an answer.
class IPopup
{
public:
    virtual ~IPopup() = default;
};

// One entry of a popup menu, as the platform menu built it.
struct MenuEntry
{
    std::string text;               // UTF-8
    int32_t command = 0;            // 1-based position among the items with ids; 0 for sub-menu headers
    bool grayed = false;            // shown, cannot be chosen
    bool columnBreak = false;       // starts a new column
    bool checked = false;           // carries a check mark
    bool separator = false;         // a line; takes a position but cannot be chosen
    std::vector<MenuEntry> submenu; // the entries of a sub-menu header
    bool isSubmenu = false;
};

enum class MenuAlign
{
    Left,
    Centre,
    Right
};

struct MenuRequest
{
    const std::vector<MenuEntry>* entries = nullptr; // the root menu
    PixelPoint screenPoint;                          // the anchor, in screen pixels
    MenuAlign align = MenuAlign::Left;               // which edge of the menu meets the anchor
    float scale = 1.0f;                              // the frame's vertical DIP-to-pixel scale
};

struct TextBoxRequest
{
    PixelRect screenRect;         // the box in screen pixels
    int32_t fontPixelHeight = 12; // character height in pixels
    int32_t alignment = 0;        // 0 left, 1 right, 2 centre
    bool multiLine = false;
};

struct FileType
{
    std::vector<std::string> extensions; // without "*."; "*" is every file
    std::string description;             // UTF-8, as offered ("Presets (*.fxp)")
};

// What a file chooser tells when it ends: the chosen path, or none.
using FileChooserDone = std::function<void(std::optional<std::string>)>;

struct FileChooserRequest
{
    bool save = false;
    std::vector<FileType> types;
    std::string defaultExtension; // without the dot
    std::string startFileName;    // UTF-8, any length
    std::string startFolder;      // UTF-8, may be empty
};

class IWindowBackend
{
public:
    virtual ~IWindowBackend() = default;

    // A visible child window of `parent` filling its client area, reporting to `events`; null when
    // the window cannot be made.
    virtual std::unique_ptr<IChildWindow> createChildWindow(uintptr_t parent, IWindowEvents& events) = 0;
    // Handles every pending window-system event without waiting: pointer messages go to their
    // window's owner, exposures join update regions, and each window whose update region is not
    // empty afterwards is painted. Re-entrant (a modal loop opened by a handler dispatches too).
    virtual void dispatchEvents() = 0;
    // The frame's tick: what dispatchEvents does, where a backend may leave out looking for events
    // that the watched descriptor will announce (see setDescriptorWatched). Answers false when it
    // found nothing that needed the tick (the frame may then rest), true when it dispatched.
    virtual bool dispatchOnTick()
    {
        dispatchEvents();
        return true;
    }
    // A descriptor that becomes readable when events arrive (for the host's run loop); -1 if none.
    virtual int eventDescriptor() const = 0;
    // Whether a run loop now watches eventDescriptor() and calls dispatchEvents when it is readable.
    virtual void setDescriptorWatched(bool) {}
    // Shift, Control and Alt held now, as kModifier* bits.
    virtual int32_t modifierKeyState() const = 0;

    // Menus and boxes over `owner`. Each opens and returns at once; the host's run loop (through
    // dispatchEvents) carries it on, and `done` runs once when the user answered, from
    // dispatchEvents (a backend without windows may run it before returning). Each popup owns the
    // pointer and keyboard while it is the newest one open.
    // The chosen entry's command, or 0 when the menu was cancelled.
    virtual std::unique_ptr<IPopup> openMenu(IChildWindow& owner, const MenuRequest& request,
                                             std::function<void(int32_t command)> done) = 0;
    // The edited text when it was confirmed (Return, or a click outside the box); none for Escape.
    virtual std::unique_ptr<IPopup> openTextBox(IChildWindow& owner, const TextBoxRequest& request,
                                                const std::string& text,
                                                std::function<void(std::optional<std::string>)> done) = 0;
    // True for OK.
    virtual std::unique_ptr<IPopup> openOkCancel(IChildWindow& owner, const std::string& caption,
                                                 const std::string& message,
                                                 std::function<void(bool ok)> done) = 0;
    // Opens a file chooser over `owner` (null: none) and returns at once; `done` hears later, from
    // the event dispatch, the chosen path (UTF-8) or none when the chooser was cancelled or none
    // could run (which the backend says to the user first). A save's path has the request's
    // default extension when it had none and names no folder or link, and naming an existing file
    // that way is confirmed first.
    // While a chooser is open the backend's windows take no pointer or key input, where the
    // chooser is the backend's own; on X11 it is another program's or the desktop's, which may never
    // show, and the windows keep answering.
    virtual void startFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                                  FileChooserDone done) = 0;
};

} // namespace VexaGuiHosting
