#pragma once
// X errors on the plug-in's own display connections. Xlib's default error handler prints and ends
// the process, and a host may destroy its window (and with it our child window) at any time, so a
// request on a window that has just gone must never end the host. Errors of a trapped connection
// are counted instead; errors of every other connection (the host's own) go to the handler that
// was installed before. Xlib keeps one handler per process: it is installed while any connection
// is trapped. [any thread: the handler runs on whichever thread reads an error]

#include <X11/Xlib.h>

#include <cstdint>

namespace VexaGuiHosting
{

// Starts counting the errors of `display`. [UI thread]
void trapErrors(Display* display);
// Stops; the previous handler comes back with the last trapped connection, unless another one has
// been installed since. [UI thread]
void untrapErrors(Display* display);
// Errors counted on `display` since it was trapped (0 when it is not).
uint64_t trappedErrorCount(Display* display);

} // namespace VexaGuiHosting
