/*
 * Counts the distinct colours in a window's pixels, ignoring alpha, by packing each pixel's blue,
 * green and red into one number in a set.
 */
#include "tools/host/window_pixels.h"

#include <set>

namespace host
{

size_t WindowPixels::colourCount() const
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
        colours.insert(static_cast<uint32_t>(bgra[i]) | static_cast<uint32_t>(bgra[i + 1]) << 8 |
                       static_cast<uint32_t>(bgra[i + 2]) << 16);
    return colours.size();
}

} // namespace host
