#include "packs/shapers/shapes/shared_shape_tables.h"

#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
constexpr int32_t kPlacesPerChunk = 32;
constexpr int32_t kMaxChunks = kSharedShapePlaces / kPlacesPerChunk;
// A place's floats: its table, then its nodes' x and y.
constexpr size_t kPlaceFloats = static_cast<size_t>(kShapeTableSize) + 2 * kMaxShapeNodes;
// The holder count of a place being written.
constexpr int32_t kWriting = -1;

// A place is free at 0 holders, its table kept until a claimer takes the place. The claimer (0 to
// kWriting) writes the key and the table and then publishes them with one holder (release); a
// finder holds a place only by raising its count from a number of holders (acquire), and reads the
// key only then, so nothing it reads is being written. Raising it from 0 takes a ticket, as a claim.
struct Header
{
    std::atomic<int32_t> holders{0};
    // A quick filter for finders, read without holding.
    std::atomic<uint64_t> hash{0};
    int32_t mode = 0;
    int32_t count = 0;
};

struct Chunk
{
    std::array<Header, kPlacesPerChunk> headers;
    // Left unwritten: its pages cost nothing until a place is first built.
    std::unique_ptr<float[]> floats =
        std::make_unique_for_overwrite<float[]>(kPlaceFloats * static_cast<size_t>(kPlacesPerChunk));
};

// Places are claimed only with a ticket: `freePlaces` counts free places less the tickets taken, so
// a ticket holder is sure to find one. Each user holds at most one place or ticket at a time, and the
// places are never fewer than the users: a user without either always gets a ticket.
struct Storage
{
    std::array<std::atomic<Chunk*>, kMaxChunks> chunks{};
    std::atomic<int32_t> capacity{0};
    std::atomic<int32_t> freePlaces{0};
    // One past the highest place claimed since the storage was made: finders look below it.
    std::atomic<int32_t> reach{0};
    // Changed by joining and leaving users, under the lock.
    int32_t users = 0;
    std::mutex lock;

    // The library is going away: no user is left.
    ~Storage()
    {
        for (std::atomic<Chunk*>& chunk : chunks)
            delete chunk.load(std::memory_order_relaxed);
    }
};

Storage storage;

Chunk& chunkOf(int32_t place)
{
    return *storage.chunks[static_cast<size_t>(place / kPlacesPerChunk)].load(std::memory_order_acquire);
}

Header& headerOf(int32_t place)
{
    return chunkOf(place).headers[static_cast<size_t>(place % kPlacesPerChunk)];
}

float* tableOf(int32_t place)
{
    return chunkOf(place).floats.get() + kPlaceFloats * static_cast<size_t>(place % kPlacesPerChunk);
}

float* nodesOf(int32_t place)
{
    return tableOf(place) + kShapeTableSize;
}

uint64_t hashOf(const ShapeNode* nodes, int32_t count, int32_t mode)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    mix(&mode, sizeof(mode));
    mix(nodes, sizeof(ShapeNode) * static_cast<size_t>(count));
    return hash;
}

// Whether a held place has this key.
bool holdsShape(int32_t place, const ShapeNode* nodes, int32_t count, int32_t mode)
{
    const Header& header = headerOf(place);
    return header.mode == mode && header.count == count &&
           std::memcmp(nodesOf(place), nodes, sizeof(ShapeNode) * static_cast<size_t>(count)) == 0;
}

void letGoOf(int32_t place)
{
    if (headerOf(place).holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        storage.freePlaces.fetch_add(1, std::memory_order_release);
}

bool takeTicket()
{
    int32_t tickets = storage.freePlaces.load(std::memory_order_relaxed);
    do
    {
        if (tickets <= 0)
            return false;
    } while (!storage.freePlaces.compare_exchange_weak(tickets, tickets - 1, std::memory_order_acquire));
    return true;
}

// Holds the place if it holds a table: another holder's, or a let-go one that no claimer took.
bool tryHold(Header& header)
{
    int32_t holders = header.holders.load(std::memory_order_relaxed);
    for (;;)
    {
        if (holders > 0)
        {
            if (header.holders.compare_exchange_weak(holders, holders + 1, std::memory_order_acquire))
                return true;
            continue;
        }
        if (holders == kWriting || !takeTicket())
            return false;
        holders = 0;
        if (header.holders.compare_exchange_strong(holders, 1, std::memory_order_acquire))
            return true;
        storage.freePlaces.fetch_add(1, std::memory_order_release);
    }
}

// A place of an equal shape, held; -1 when there is none.
int32_t find(const ShapeNode* nodes, int32_t count, int32_t mode, uint64_t hash)
{
    const int32_t reach = storage.reach.load(std::memory_order_acquire);
    for (int32_t place = 0; place < reach; ++place)
    {
        Header& header = headerOf(place);
        if (header.hash.load(std::memory_order_relaxed) != hash || !tryHold(header))
            continue;
        // Held now; it may have been built again for another shape since its hash was read.
        if (holdsShape(place, nodes, count, mode))
            return place;
        letGoOf(place);
    }
    return -1;
}

// A free place holding the shape's table, held; -1 without a ticket (never for a joined user).
int32_t claim(const ShapeNode* nodes, int32_t count, int32_t mode, uint64_t hash)
{
    if (!takeTicket())
        return -1;
    // Another ticket holder may take a place first; the ticket keeps one free for this one.
    for (;;)
    {
        const int32_t capacity = storage.capacity.load(std::memory_order_acquire);
        for (int32_t place = 0; place < capacity; ++place)
        {
            Header& header = headerOf(place);
            int32_t free = 0;
            if (!header.holders.compare_exchange_strong(free, kWriting, std::memory_order_acquire))
                continue;
            header.mode = mode;
            header.count = count;
            header.hash.store(hash, std::memory_order_relaxed);
            std::memcpy(nodesOf(place), nodes, sizeof(ShapeNode) * static_cast<size_t>(count));
            buildTable(nodes, count, mode, tableOf(place));
            int32_t reach = storage.reach.load(std::memory_order_relaxed);
            while (reach <= place &&
                   !storage.reach.compare_exchange_weak(reach, place + 1, std::memory_order_release))
            {
            }
            header.holders.store(1, std::memory_order_release);
            return place;
        }
    }
}
} // namespace

SharedShapeTable::SharedShapeTable()
{
    std::lock_guard guard(storage.lock);
    const int32_t capacity = storage.capacity.load(std::memory_order_relaxed);
    if (storage.users == capacity)
    {
        if (capacity == kSharedShapePlaces)
        {
            own_ = std::make_unique_for_overwrite<float[]>(kShapeTableSize);
            return;
        }
        storage.chunks[static_cast<size_t>(capacity / kPlacesPerChunk)].store(new Chunk,
                                                                              std::memory_order_release);
        storage.capacity.store(capacity + kPlacesPerChunk, std::memory_order_release);
        storage.freePlaces.fetch_add(kPlacesPerChunk, std::memory_order_release);
    }
    ++storage.users;
}

SharedShapeTable::~SharedShapeTable()
{
    if (own_)
        return;
    letGo();
    std::lock_guard guard(storage.lock);
    --storage.users;
}

const float* SharedShapeTable::hold(const ShapeNode* nodes, int32_t count, int32_t mode)
{
    if (count < 2 || count > kMaxShapeNodes)
    {
        letGo();
        return nullptr;
    }
    if (own_)
    {
        buildTable(nodes, count, mode, own_.get());
        return own_.get();
    }
    if (place_ >= 0 && holdsShape(place_, nodes, count, mode))
        return tableOf(place_);
    // Let go first: a user holding two places at once could leave another without one.
    letGo();
    const uint64_t hash = hashOf(nodes, count, mode);
    place_ = find(nodes, count, mode, hash);
    if (place_ < 0)
        place_ = claim(nodes, count, mode, hash);
    return place_ >= 0 ? tableOf(place_) : nullptr;
}

void SharedShapeTable::letGo()
{
    if (place_ >= 0)
        letGoOf(place_);
    place_ = -1;
}
