#include "hosting/x11/screen_dpi.h"

#include <X11/Xlib.h>

#include <atomic>
#include <charconv>
#include <cmath>

namespace VexaGuiHosting
{
namespace
{
std::atomic<double> lastRead{0.0}; // 0: nothing read yet

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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
    const char* text = XGetDefault(display, "Xft", "dpi");
    const double dpi = text != nullptr ? std::round(parseScreenDpi(text).value_or(kDefaultDpi)) : kDefaultDpi;
    lastRead.store(dpi, std::memory_order_relaxed);
    return dpi;
}

std::optional<double> lastScreenDpi()
{
    const double dpi = lastRead.load(std::memory_order_relaxed);
    return dpi > 0.0 ? std::optional<double>(dpi) : std::nullopt;
}

} // namespace VexaGuiHosting
