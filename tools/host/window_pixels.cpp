#include "tools/host/window_pixels.h"

#include "platform/replace_file.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cstring>
#include <string>
#include <string_view>

namespace host
{

namespace
{
// The X error a request of the trapped connection caused, caught instead of ending the process as
// Xlib's default handler does; errors of other connections (the plug-in's own) go on to the handler
// that was there before. [main thread: capture runs there, and so does every read of the host's
// connection]
Display* trappedDisplay = nullptr;
int trappedError = 0;
XErrorHandler previousHandler = nullptr;

int catchError(Display* display, XErrorEvent* error)
{
    if (display == trappedDisplay)
    {
        trappedError = error->error_code;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

// Why a window `width` x `height` gave no picture: it reaches past the screen, which the X server
// does not keep, or another X error.
std::string refusalOf(Display* display, Window window, int width, int height, int error)
{
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, RootWindow(display, screen), 0, 0, &x, &y, &child);
    if (x < 0 || y < 0 || x + width > screenWidth || y + height > screenHeight)
    {
        return "the panel (" + std::to_string(width) + " x " + std::to_string(height) +
               ") does not fit on the screen (" + std::to_string(screenWidth) + " x " +
               std::to_string(screenHeight) +
               "), and without the Composite extension (and libXcomposite) the X server keeps no "
               "picture of it beyond the screen";
    }
    return "the X server gave no picture of the window (X error " + std::to_string(error) + ")";
}
} // namespace

WindowPixels capture(Display* display, Window window, int width, int height)
{
    WindowPixels pixels;
    XSync(display, False);
    trappedDisplay = display;
    trappedError = 0;
    previousHandler = XSetErrorHandler(catchError);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    trappedDisplay = nullptr;
    if (!image)
    {
        if (trappedError != 0)
            pixels.refusal = refusalOf(display, window, width, height, trappedError);
        return pixels;
    }
    pixels.width = width;
    pixels.height = height;
    pixels.bgra.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long rgb = XGetPixel(image, x, y);
            pixels.bgra.push_back(static_cast<uint8_t>(rgb & 0xff));
            pixels.bgra.push_back(static_cast<uint8_t>((rgb >> 8) & 0xff));
            pixels.bgra.push_back(static_cast<uint8_t>((rgb >> 16) & 0xff));
            pixels.bgra.push_back(255);
        }
    XDestroyImage(image);
    return pixels;
}

bool writePng(const std::string& path, const WindowPixels& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    image.format = PNG_FORMAT_BGRA;
    // Made in memory first, then saved whole as every file ts_host writes is.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.bgra.data(), 0, nullptr))
        return false;
    std::string bytes(size, '\0');
    return png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.bgra.data(), 0, nullptr) != 0 &&
           platform::replaceFile(path, std::string_view(bytes.data(), size));
}

} // namespace host
