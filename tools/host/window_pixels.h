#pragma once
// What a window shows, read back from the window system (the X server; GDI on Windows), and saved
// as PNG: for the editor's screenshots and the tests that look at them. [main thread]

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host
{

// A window's pixels as straight BGRA bytes, row by row.
struct WindowPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    // When the window system refused to hand the pixels over: why, in words that follow "ts_host: ".
    std::string refusal;

    size_t colourCount() const;
};

// The window's top left `width` x `height` pixels (of its client area, children included: on
// Windows each child window is asked to print itself over its place); empty when they cannot be
// read, with the refusal said when the window system refused. On X11 a window that does not lie
// wholly on the screen is read whole only when it is redirected off the screen (keepOffscreenPicture
// in editor_window.cpp); an X error is caught and said, never left to end the process.
#ifdef _WIN32
WindowPixels capture(HWND window, int width, int height);
#else
WindowPixels capture(Display* display, Window window, int width, int height);
#endif

// Answers false when the file cannot be written.
bool writePng(const std::string& path, const WindowPixels& pixels);

} // namespace host
