/*
 * Counts X errors per trapped Display in a process-wide list guarded by one mutex. A single Xlib
 * handler, countError, is installed when the list stops being empty, and the earlier handler is
 * restored when it empties. An error on any connection not in the list goes to the handler that
 * was installed before.
 */
#include "hosting/x11/x11_error_trap.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace VexaGuiHosting
{
namespace
{
struct Trapped
{
    Display* display;
    uint64_t errors;
};

std::mutex trapMutex;
std::vector<Trapped> trapped;
XErrorHandler previousHandler = nullptr;

int countError(Display* display, XErrorEvent* error)
{
    // The previous handler is copied under the lock and called after it is released, so a chained
    // handler never runs while trapMutex is held.
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(trapMutex);
        const auto it = std::find_if(trapped.begin(), trapped.end(),
                                     [&](const Trapped& t) { return t.display == display; });
        if (it != trapped.end())
        {
            ++it->errors;
            return 0;
        }
        previous = previousHandler;
    }
    return previous != nullptr ? previous(display, error) : 0;
}
} // namespace

void trapErrors(Display* display)
{
    std::lock_guard lock(trapMutex);
    if (trapped.empty())
        previousHandler = XSetErrorHandler(countError);
    // Trapping the same display twice adds a second entry; lookups find only the first, and each
    // untrapErrors removes one.
    trapped.push_back({display, 0});
}

void untrapErrors(Display* display)
{
    std::lock_guard lock(trapMutex);
    const auto it =
        std::find_if(trapped.begin(), trapped.end(), [&](const Trapped& t) { return t.display == display; });
    if (it == trapped.end())
        return;
    trapped.erase(it);
    if (!trapped.empty())
        return;
    // A handler installed after ours stays; it already chains to whatever it found.
    const XErrorHandler current = XSetErrorHandler(previousHandler);
    if (current != countError)
        XSetErrorHandler(current);
    previousHandler = nullptr;
}

uint64_t trappedErrorCount(Display* display)
{
    std::lock_guard lock(trapMutex);
    const auto it =
        std::find_if(trapped.begin(), trapped.end(), [&](const Trapped& t) { return t.display == display; });
    return it != trapped.end() ? it->errors : 0;
}

} // namespace VexaGuiHosting
