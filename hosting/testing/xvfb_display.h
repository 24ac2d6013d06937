#pragma once
// An X display for tests that need a real window system: the display named by $TS_TEST_DISPLAY
// when it is set, else an Xvfb server of the test process's own (started on first use with
// -displayfd, so parallel tests never share a number, and stopped when the process ends). Plus
// XTest input and small window helpers. [test thread]

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace hosting_testing
{

// The display's name (":N"), or empty when no display could be had.
const std::string& testDisplayName();

// An Xvfb server of its own that resets whenever its last client leaves, as a bare server does
// (the test display above never resets). Stopped on destruction.
class ResettingXServer
{
public:
    ResettingXServer();
    ~ResettingXServer();
    ResettingXServer(const ResettingXServer&) = delete;
    ResettingXServer& operator=(const ResettingXServer&) = delete;
    // ":N", or empty when the server could not be started.
    const std::string& name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
};

// An Xvfb server of its own with a screen of `width` x `height` pixels, which never resets: for what
// a screen of another size shows. Stopped on destruction.
class XServerWithScreen
{
public:
    XServerWithScreen(int width, int height);
    ~XServerWithScreen();
    XServerWithScreen(const XServerWithScreen&) = delete;
    XServerWithScreen& operator=(const XServerWithScreen&) = delete;
    // ":N", or empty when the server could not be started.
    const std::string& name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
};

// A connection to the test display, closed on destruction.
class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

    // A mapped top-level window at (x, y) of the root, as a host's editor window.
    Window makeParentWindow(int x, int y, int width, int height, unsigned long background = 0x000000);
    // The same with a 32-bit TrueColor (ARGB) visual and a colour map of its own, as hosts that
    // draw with transparency make; 0 when the server has no such visual. The colour map goes with
    // the connection.
    Window makeArgbParentWindow(int x, int y, int width, int height);
    // Every window below the root, at any depth.
    int countWindows();
    // The viewable override-redirect children of the root (menus, boxes, tooltips, and parent
    // windows made here), bottom to top.
    struct ShownWindow
    {
        Window window;
        XWindowAttributes attributes;
    };
    std::vector<ShownWindow> overrideRedirectWindows();
    // The top one of them other than `except` (a popup over the editor's parent window), if any.
    std::optional<XWindowAttributes> topPopup(Window except);
    // XTest input, each flushed and synchronised.
    void movePointer(int rootX, int rootY);
    void button(unsigned int button, bool press);
    void key(unsigned long keysym, bool press);
    void typeText(const std::string& ascii); // letters and digits
    // The pixel at (x, y) of `window` as 0xRRGGBB.
    unsigned long pixel(Window window, int x, int y);

private:
    Display* display_;
};

} // namespace hosting_testing
