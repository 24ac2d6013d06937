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
// A place's floats: its table, then its nodes' x and y, then the text it was made from.
constexpr size_t kNodeFloats = 2 * kMaxShapeNodes;
constexpr size_t kTextFloats = kSharedShapeTextUnits * sizeof(char16_t) / sizeof(float);
constexpr size_t kPlaceFloats = static_cast<size_t>(kShapeTableSize) + kNodeFloats + kTextFloats;
// The holder count of a place being written.
constexpr int32_t kWriting = -1;
// How many never-claimed places past the reach each join makes sure are touched: a shape arriving in
// a first block that no table holds yet (a text that reaches its shapers only through other modules
// then) is built into touched pages, so the audio thread takes no page fault for it.
constexpr int32_t kPlacesTouchedAhead = 4;

// A place is free at 0 holders, its table kept until a claimer takes the place. The claimer (0 to
// kWriting) writes the key and the table and then publishes them with one holder (release); a
// finder holds a place only by raising its count from a number of holders (acquire), and reads the
// key only then, so nothing it reads is being written. Raising it from 0 takes a ticket, as a claim.
struct Header
{
    std::atomic<int32_t> holders{0};
    // Quick filters for finders, read without holding: the nodes' hash and the text's key (0: none).
    std::atomic<uint64_t> hash{0};
    std::atomic<uint64_t> textKey{0};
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
    // Every place below it has been written: claimed, or touched ahead. Under the lock.
    int32_t touched = 0;
    std::mutex lock;

    // The library is going away. With users left, the process is ending while they play (a host
    // may call exit() with its audio thread still rendering, and static objects go before the
    // thread stops): their tables stay for the process's end, and the storage's own members need
    // no destruction.
    ~Storage()
    {
        const std::lock_guard guard(lock);
        if (users != 0)
            return;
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

void* textOf(int32_t place)
{
    return nodesOf(place) + kNodeFloats;
}

// The length and the mode: texts that may be equal.
uint64_t textKeyOf(std::u16string_view text, int32_t mode)
{
    return (static_cast<uint64_t>(text.size()) + 1) << 32 | static_cast<uint32_t>(mode);
}

bool keepsText(std::u16string_view text)
{
    return !text.empty() && text.size() <= static_cast<size_t>(kSharedShapeTextUnits);
}

uint64_t hashOf(const ShapeNode* nodes, int32_t count, int32_t mode)
{
    // A node at a time: the hash only sorts out places before their keys are compared.
    uint64_t hash = 1469598103934665603ull ^ static_cast<uint32_t>(mode);
    for (int32_t i = 0; i < count; ++i)
    {
        uint64_t word = 0;
        std::memcpy(&word, &nodes[i], sizeof(word) < sizeof(ShapeNode) ? sizeof(word) : sizeof(ShapeNode));
        hash = (hash ^ word) * 1099511628211ull;
    }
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

// A place made from an equal text in the mode, held; -1 when there is none.
int32_t findText(std::u16string_view text, int32_t mode)
{
    const uint64_t key = textKeyOf(text, mode);
    const int32_t reach = storage.reach.load(std::memory_order_acquire);
    for (int32_t place = 0; place < reach; ++place)
    {
        Header& header = headerOf(place);
        if (header.textKey.load(std::memory_order_relaxed) != key || !tryHold(header))
            continue;
        if (header.textKey.load(std::memory_order_relaxed) == key &&
            std::memcmp(textOf(place), text.data(), text.size() * sizeof(char16_t)) == 0)
            return place;
        letGoOf(place);
    }
    return -1;
}

// Writes the pages of the places past the reach up to `ahead` of them, as far as the storage goes.
// A place is written as a claimer writes it, with a ticket: a claimer, sure of a free place by its
// own ticket, never finds only a place being written here and waits for it. The caller is a joined
// user holding nothing, so the ticket taken is its own share and leaves every other user's. [under
// the storage's lock]
void touchPlacesAhead(int32_t ahead)
{
    const int32_t reach = storage.reach.load(std::memory_order_acquire);
    const int32_t end = std::min(reach + ahead, storage.capacity.load(std::memory_order_relaxed));
    if (std::max(storage.touched, reach) >= end || !takeTicket())
        return;
    for (int32_t place = std::max(storage.touched, reach); place < end; ++place)
    {
        Header& header = headerOf(place);
        int32_t free = 0;
        if (!header.holders.compare_exchange_strong(free, kWriting, std::memory_order_acquire))
            continue; // being claimed: written by its claimer
        std::memset(tableOf(place), 0, kPlaceFloats * sizeof(float));
        header.holders.store(0, std::memory_order_release);
    }
    storage.freePlaces.fetch_add(1, std::memory_order_release);
    storage.touched = end;
}

// A free place holding the shape's table, held; -1 without a ticket (never for a joined user).
int32_t claim(const ShapeNode* nodes, int32_t count, int32_t mode, uint64_t hash, std::u16string_view text)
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
            header.textKey.store(keepsText(text) ? textKeyOf(text, mode) : 0, std::memory_order_relaxed);
            std::memcpy(nodesOf(place), nodes, sizeof(ShapeNode) * static_cast<size_t>(count));
            if (keepsText(text))
                std::memcpy(textOf(place), text.data(), text.size() * sizeof(char16_t));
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
            own_ = std::make_unique_for_overwrite<float[]>(kShapeTableSize + kNodeFloats);
            return;
        }
        storage.chunks[static_cast<size_t>(capacity / kPlacesPerChunk)].store(new Chunk,
                                                                              std::memory_order_release);
        storage.capacity.store(capacity + kPlacesPerChunk, std::memory_order_release);
        storage.freePlaces.fetch_add(kPlacesPerChunk, std::memory_order_release);
    }
    ++storage.users;
    touchPlacesAhead(kPlacesTouchedAhead);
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
    return holdShape(nodes, count, mode, {});
}

int32_t SharedShapeTable::holdText(std::u16string_view text, int32_t mode, const float*& table)
{
    if (!own_ && keepsText(text))
    {
        letGo();
        place_ = findText(text, mode);
        if (place_ >= 0)
        {
            table = tableOf(place_);
            return headerOf(place_).count;
        }
    }
    ShapeNodes nodes;
    // Never a single node.
    const int32_t count = parseTableShape(text, nodes);
    table = holdShape(nodes.data(), count, mode, text);
    return count;
}

void SharedShapeTable::prepareText(std::u16string_view text, int32_t mode)
{
    if (!own_)
    {
        // Holding nothing while places are written ahead, one more for the shape held next.
        letGo();
        const std::lock_guard guard(storage.lock);
        touchPlacesAhead(kPlacesTouchedAhead + 1);
    }
    const float* table = nullptr;
    holdText(text, mode, table);
}

const float* SharedShapeTable::holdInMode(int32_t mode)
{
    return holdShapeOf(*this, mode);
}

const float* SharedShapeTable::holdShapeOf(const SharedShapeTable& held, int32_t mode)
{
    // A copy: holding lets go of this user's own table first, which may be the one `held` is.
    const HeldShape shape = held.heldShape();
    if (shape.count < 2)
    {
        letGo();
        return nullptr;
    }
    return holdShape(shape.nodes.data(), shape.count, mode, shape.text());
}

SharedShapeTable::HeldShape SharedShapeTable::heldShape() const
{
    HeldShape held;
    if (own_)
    {
        held.count = ownCount_;
        held.mode = ownMode_;
        std::memcpy(static_cast<void*>(held.nodes.data()), own_.get() + kShapeTableSize,
                    sizeof(ShapeNode) * static_cast<size_t>(ownCount_));
        return held;
    }
    if (place_ < 0)
        return held;
    const Header& header = headerOf(place_);
    held.count = header.count;
    held.mode = header.mode;
    std::memcpy(static_cast<void*>(held.nodes.data()), nodesOf(place_),
                sizeof(ShapeNode) * static_cast<size_t>(held.count));
    const uint64_t textKey = header.textKey.load(std::memory_order_relaxed);
    held.textUnits = textKey == 0 ? 0 : static_cast<int32_t>(textKey >> 32) - 1;
    std::memcpy(held.textCopy.data(), textOf(place_), sizeof(char16_t) * static_cast<size_t>(held.textUnits));
    return held;
}

const float* SharedShapeTable::holdShape(const ShapeNode* nodes, int32_t count, int32_t requestedMode,
                                         std::u16string_view text)
{
    if (count < 2 || count > kMaxShapeNodes)
    {
        letGo();
        return nullptr;
    }
    // Modes of one rule share a table: a shape of two nodes keeps its table whatever the mode.
    const int32_t mode = tableRule(count, requestedMode);
    if (own_)
    {
        ownCount_ = count;
        ownMode_ = mode;
        std::memcpy(own_.get() + kShapeTableSize, nodes, sizeof(ShapeNode) * static_cast<size_t>(count));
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
        place_ = claim(nodes, count, mode, hash, text);
    return place_ >= 0 ? tableOf(place_) : nullptr;
}

void SharedShapeTable::letGo()
{
    if (place_ >= 0)
        letGoOf(place_);
    place_ = -1;
}
