#pragma once
// An X display for tests that need a real window system: the display named by $TS_TEST_DISPLAY
// when it is set, else an Xvfb server of the test process's own (started on first use with
// -displayfd, so parallel tests never share a number, and stopped when the process ends). Plus
// XTest input and small window helpers. [test thread]

#include <X11/Xlib.h>

#include <string>

namespace hosting_testing
{

// The display's name (":N"), or empty when no display could be had.
const std::string& testDisplayName();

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
    // Every window below the root, at any depth.
    int countWindows();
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
