#pragma once
// The child windows of the legacy GUI classes: a small window system of window classes, windows
// with a placement and per-window user data, messages handed to the class's window procedure,
// invalidation and the mouse capture. The plug-in's editor never asks a legacy GUI part for its
// window, so on this platform the windows live in this process only and are driven by sending them
// messages. [UI thread]

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct LegacyWindow;
using LegacyWindowHandle = LegacyWindow*;

// Message numbers of the legacy window procedures.
enum LegacyMessage : uint32_t
{
    kMessageDestroy = 0x0002,
    kMessagePaint = 0x000F,
    kMessageClose = 0x0010,
    kMessageTimer = 0x0113,
    kMessageMouseMove = 0x0200,
    kMessageLButtonDown = 0x0201,
    kMessageLButtonUp = 0x0202,
};

// Window styles.
inline constexpr uint32_t kStyleChild = 0x40000000;
inline constexpr uint32_t kStyleVisible = 0x10000000;

using LegacyWindowProcedure = intptr_t (*)(LegacyWindowHandle window, uint32_t message, uintptr_t wParam,
                                           intptr_t lParam);

struct LegacyWindowClass
{
    uint32_t size = 0; // the record's size, as the registering code filled it
    uint32_t style = 0;
    LegacyWindowProcedure procedure = nullptr;
    const void* module = nullptr; // the code module the class belongs to
    int32_t cursor = 0;
    std::string name;
};

struct LegacyWindow
{
    std::string className;
    uint32_t style = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    LegacyWindowHandle parent = nullptr;
    void* userData = nullptr;
    int32_t invalidations = 0;
};

class LegacyWindows
{
public:
    static LegacyWindows& instance();

    bool registerClass(const LegacyWindowClass& windowClass); // false when the name is taken
    bool unregisterClass(const std::string& name, const void* module);
    bool isRegistered(const std::string& name) const { return classes_.count(name) != 0; }

    // A new window of a registered class; null for an unknown class.
    LegacyWindowHandle create(const std::string& className, uint32_t style, int32_t x, int32_t y,
                              int32_t width, int32_t height, LegacyWindowHandle parent);
    // Sends kMessageDestroy to the window's procedure, then frees the window. Unknown handles are
    // ignored.
    void destroy(LegacyWindowHandle window);
    bool isWindow(LegacyWindowHandle window) const { return windows_.count(window) != 0; }
    int32_t windowCount() const { return static_cast<int32_t>(windows_.size()); }

    // Calls the window's class procedure; 0 for an unknown window.
    intptr_t send(LegacyWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // What a procedure answers for messages it leaves alone.
    static intptr_t defaultProcedure(LegacyWindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

    void invalidate(LegacyWindowHandle window);
    void setCapture(LegacyWindowHandle window) { capture_ = isWindow(window) ? window : nullptr; }
    void releaseCapture() { capture_ = nullptr; }
    LegacyWindowHandle capture() const { return capture_; }

    void postQuit(int32_t code) { quitCode_ = code; }
    int32_t quitCode() const { return quitCode_; } // -1 until a quit is posted

private:
    LegacyWindows() = default;

    std::map<std::string, LegacyWindowClass> classes_;
    std::map<LegacyWindowHandle, std::unique_ptr<LegacyWindow>> windows_;
    LegacyWindowHandle capture_ = nullptr;
    int32_t quitCode_ = -1;
};
