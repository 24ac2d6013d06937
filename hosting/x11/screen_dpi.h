#pragma once
// The screen's DPI, read in one place for the drawing frame's scale and the editor's window size:
// the X resource "Xft.dpi" (what X11 clients agree on, set with xrdb), else 96. [UI thread]

#include <optional>
#include <string_view>

// Xlib's display, declared as Xlib does: its macros (None, Bool) stay out of the includers.
typedef struct _XDisplay Display;

namespace VexaGuiHosting
{

inline constexpr double kDefaultDpi = 96.0;
// The DPI taken from the screen: half to ten times 96. Others are not a screen's and read as 96.
inline constexpr double kMinScreenDpi = 48.0;
inline constexpr double kMaxScreenDpi = 960.0;

// The DPI written in `text` (a decimal number with optional fraction, blanks around it allowed),
// read the same in every process locale; none when it is not such a number or lies outside
// kMinScreenDpi..kMaxScreenDpi. [any thread]
std::optional<double> parseScreenDpi(std::string_view text);

// "Xft.dpi" of the screen's resources as they are now (the root window's RESOURCE_MANAGER, read
// afresh: the desktop may change its scale while a connection is open; without it, the resource
// files Xlib reads) when it holds a usable value, else kDefaultDpi; rounded to a whole DPI, as a
// system's DPI is, so that the editor's window size (whole DPI, integer arithmetic) and the frame's
// scale agree.
double screenDpi(Display* display);

} // namespace VexaGuiHosting
