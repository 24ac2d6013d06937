/*
 * Turns DIP rectangles already scaled to pixels into pixel rectangles and keeps dirty and paint
 * lists short by merging any pair whose union covers no more area than the two together.
 */
#include "hosting/dirty_rectangles.h"

#include "engine/util/float_to_int.h"

#include <cstddef>
#include <limits>

namespace VexaGuiHosting
{
namespace
{
// Truncated toward zero and clamped, leaving room for the + 1.
int32_t truncated(float v)
{
    // truncToInt32 clamps non-finite and out-of-range values; NaN comes out as 0 in the tests.
    const int32_t t = truncToInt32(v);
    // Lowering the maximum by one keeps the caller's + 1 in range: 1e30 becomes INT32_MAX - 1,
    // then INT32_MAX.
    return t == std::numeric_limits<int32_t>::max() ? t - 1 : t;
}
} // namespace

PixelRect dirtyPixelRect(MP1_POINT topLeft, MP1_POINT bottomRight)
{
    return {truncated(topLeft.x), truncated(topLeft.y), truncated(bottomRight.x) + 1,
            truncated(bottomRight.y) + 1};
}

// First fit: the list is scanned in order and only the first qualifying entry grows; no later
// entries are re-merged with it.
void addDirtyRect(std::vector<PixelRect>& list, const PixelRect& rect)
{
    for (PixelRect& entry : list)
    {
        const PixelRect u = unite(entry, rect);
        // Merges when the union adds no area beyond the two, e.g. two side-by-side 10 x 10
        // rectangles: 200 <= 100 + 100.
        if (u.area() <= entry.area() + rect.area())
        {
            entry = u;
            return;
        }
    }
    list.push_back(rect);
}

std::vector<PixelRect> paintRectangles(const std::vector<PixelRect>& region, const PixelRect& client)
{
    std::vector<PixelRect> list;
    for (const PixelRect& r : region)
    {
        // The intersection with the client rectangle; a rectangle outside it gets zero or negative
        // width or height and is dropped.
        const PixelRect c{r.left > client.left ? r.left : client.left,
                          r.top > client.top ? r.top : client.top,
                          r.right < client.right ? r.right : client.right,
                          r.bottom < client.bottom ? r.bottom : client.bottom};
        if (c.width() > 0 && c.height() > 0)
            list.push_back(c);
    }
    // After a merge j stays put, so the entry that moves into j is compared with the grown
    // list[i]; entries before i are not revisited.
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        std::size_t j = i + 1;
        while (j < list.size())
        {
            const PixelRect u = unite(list[i], list[j]);
            if (list[i].area() + list[j].area() >= u.area())
            {
                list[i] = u;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
            }
            else
            {
                ++j;
            }
        }
    }
    return list;
}

} // namespace VexaGuiHosting
