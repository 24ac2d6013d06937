#include "tools/host/window_pixels.h"

#include "platform/replace_file.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cstring>
#include <string>
#include <string_view>

namespace host
{

WindowPixels capture(Display* display, Window window, int width, int height)
{
    WindowPixels pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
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
