#include "packs/shapers/shapes/kept_shape_tables.h"

#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace
{
constexpr int32_t kFree = 0;
constexpr int32_t kWriting = 1;
constexpr int32_t kPublished = 2;

// The key and the table are written by the thread that claimed the place, before it publishes it
// (release); a reader looks at them only after it saw the place published (acquire).
struct Place
{
    std::atomic<int32_t> state{kFree};
    int32_t mode = 0;
    int32_t count = 0;
    ShapeNodes nodes{};
    std::array<float, kShapeTableSize> table{};
};

// Static storage: its pages cost nothing until a place is written.
std::array<Place, kKeptShapeTables> places;

bool sameShape(const Place& place, const ShapeNode* nodes, int32_t count, int32_t mode)
{
    return place.mode == mode && place.count == count &&
           std::memcmp(place.nodes.data(), nodes, sizeof(ShapeNode) * static_cast<size_t>(count)) == 0;
}

// The published place of an equal shape, or null.
const Place* find(const ShapeNode* nodes, int32_t count, int32_t mode)
{
    for (const Place& place : places)
    {
        const int32_t state = place.state.load(std::memory_order_acquire);
        // Places are claimed in order: none beyond the first free one is taken.
        if (state == kFree)
            return nullptr;
        if (state == kPublished && sameShape(place, nodes, count, mode))
            return &place;
    }
    return nullptr;
}

// The first free place, claimed and holding the shape's table, published; null when none is left.
const Place* keep(const ShapeNode* nodes, int32_t count, int32_t mode)
{
    for (Place& place : places)
    {
        int32_t expected = kFree;
        if (!place.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        place.mode = mode;
        place.count = count;
        std::copy_n(nodes, count, place.nodes.begin());
        buildTable(nodes, count, mode, place.table.data());
        place.state.store(kPublished, std::memory_order_release);
        return &place;
    }
    return nullptr;
}
} // namespace

const float* keptShapeTable(const ShapeNode* nodes, int32_t count, int32_t mode, float* own)
{
    // More nodes than a place holds, parsing never gives.
    if (count >= 2 && count <= kMaxShapeNodes)
    {
        // Two threads may keep the same shape twice; either table is right.
        const Place* place = find(nodes, count, mode);
        if (!place)
            place = keep(nodes, count, mode);
        if (place)
            return place->table.data();
    }
    buildTable(nodes, count, mode, own);
    return own;
}
