#include "hosting/x11/screen_dpi.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <charconv>
#include <cmath>
#include <string>

namespace VexaGuiHosting
{
namespace
{
bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The root window's RESOURCE_MANAGER as the server holds it now; none when the screen has none.
// Xlib reads it once, when the connection opens.
std::optional<std::string> currentResources(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Resource files are small; a megabyte is far more than any desktop writes.
    constexpr long kMaxLongs = 1 << 18;
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, kMaxLongs, False,
                           XA_STRING, &type, &format, &count, &remaining, &data);
    std::optional<std::string> text;
    if (status == Success && type == XA_STRING && format == 8 && data != nullptr)
        text.emplace(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return text;
}

// "Xft.dpi" of `resources`, matched as Xlib's XGetDefault matches it (wildcards and classes
// included); none when absent.
std::optional<std::string> dpiResource(const std::string& resources)
{
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (database == nullptr)
        return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    std::optional<std::string> text;
    if (XrmGetResource(database, "Xft.dpi", "Program.Name", &type, &value) && value.addr != nullptr)
        text.emplace(value.addr, value.size > 0 ? value.size - 1 : 0);
    XrmDestroyDatabase(database);
    return text;
}
} // namespace

std::optional<double> parseScreenDpi(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    double value = 0.0;
    // Fixed notation only: "1e2", "inf" and "nan" are no DPI a resource file would hold.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < kMinScreenDpi || value > kMaxScreenDpi)
        return std::nullopt;
    return value;
}

double screenDpi(Display* display)
{
    if (display == nullptr)
        return kDefaultDpi;
    std::optional<std::string> text;
    if (const std::optional<std::string> resources = currentResources(display))
        text = dpiResource(*resources);
    else if (const char* fromFiles = XGetDefault(display, "Xft", "dpi"))
        text = fromFiles;
    return text ? std::round(parseScreenDpi(*text).value_or(kDefaultDpi)) : kDefaultDpi;
}

} // namespace VexaGuiHosting
