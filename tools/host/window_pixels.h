#pragma once
// What an X11 window shows, read back from the server, and saved as PNG: for the editor's
// screenshots and the tests that look at them. [main thread]

#include <X11/Xlib.h>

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

    size_t colourCount() const;
};

// The window's top left `width` x `height` pixels; empty when the server cannot read them.
WindowPixels capture(Display* display, Window window, int width, int height);

// Answers false when the file cannot be written.
bool writePng(const std::string& path, const WindowPixels& pixels);

} // namespace host
