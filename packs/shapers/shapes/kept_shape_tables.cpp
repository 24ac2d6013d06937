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

// Keeps a copy of the table built for the shape in the first free place, if one is left.
void keep(const ShapeNode* nodes, int32_t count, int32_t mode, const float* table)
{
    for (Place& place : places)
    {
        int32_t expected = kFree;
        if (!place.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        place.mode = mode;
        place.count = count;
        std::copy_n(nodes, count, place.nodes.begin());
        std::copy_n(table, kShapeTableSize, place.table.begin());
        place.state.store(kPublished, std::memory_order_release);
        return;
    }
}
} // namespace

bool buildKeptShapeTable(const ShapeNode* nodes, int32_t count, int32_t mode, float* table)
{
    // Fewer than two nodes leave the table as it was, which is the caller's own; more than a place
    // holds, parsing never gives.
    const bool keepable = count >= 2 && count <= kMaxShapeNodes;
    if (const Place* place = keepable ? find(nodes, count, mode) : nullptr)
    {
        std::copy(place->table.begin(), place->table.end(), table);
        return true;
    }
    buildTable(nodes, count, mode, table);
    if (keepable)
        keep(nodes, count, mode, table);
    return false;
}
