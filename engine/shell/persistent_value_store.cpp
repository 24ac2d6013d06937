/*
 * Stores byte values under (container, host control) in a deque searched linearly. Get keeps a
 * default on a miss. Set copies a same-size value in place, and otherwise swaps in a new vector
 * and parks the old one in replaced_. To copy one store into another without allocating, the
 * target first runs MakeRoom, then the source runs CopyInto, and finally the target runs
 * DropUnusedRoom.
 */
#include "engine/shell/persistent_value_store.h"

#include <algorithm>
#include <utility>

PersistentValueStore::Entry* PersistentValueStore::Find(int32_t containerHandle, int32_t hostControl)
{
    for (Entry& entry : entries_)
    {
        // Keys are unique because entries are only added after a failed Find.
        if (entry.containerHandle == containerHandle && entry.hostControl == hostControl)
            return &entry;
    }
    return nullptr;
}

ByteView PersistentValueStore::Get(int32_t containerHandle, int32_t hostControl, ByteView defaultValue)
{
    if (const Entry* entry = Find(containerHandle, hostControl))
        return entry->bytes;
    // push_back on a deque leaves references to existing entries valid.
    entries_.push_back({containerHandle, hostControl, {defaultValue.begin(), defaultValue.end()}});
    // The caller's own default comes back this time; later reads get the stored copy.
    return defaultValue;
}

bool PersistentValueStore::Set(int32_t containerHandle, int32_t hostControl, ByteView value)
{
    Entry* entry = Find(containerHandle, hostControl);
    if (!entry)
    {
        entries_.push_back({containerHandle, hostControl, {value.begin(), value.end()}});
        return true;
    }
    if (entry->bytes.size() == value.size())
    {
        // The comparison happens before the copy, so the result reports a change. Copying into the
        // existing buffer keeps earlier views valid and allocates nothing.
        const bool changed = !std::equal(value.begin(), value.end(), entry->bytes.begin());
        std::copy(value.begin(), value.end(), entry->bytes.begin());
        return changed;
    }
    std::vector<uint8_t> fresh(value.begin(), value.end());
    // The old vector moves into replaced_, so views into it stay readable until ReleaseReplaced.
    replaced_.push_back(std::exchange(entry->bytes, std::move(fresh)));
    return true;
}

void PersistentValueStore::MakeRoom(Room room)
{
    replaced_.clear();
    entries_.clear();
    // Placeholder entries, each with reserved capacity, let CopyInto's assign run without
    // allocating.
    entries_.resize(room.entries);
    for (Entry& entry : entries_)
        entry.bytes.reserve(room.bytes);
    used_ = 0;
}

bool PersistentValueStore::CopyInto(PersistentValueStore& target, Room& needed) const
{
    // `needed` is filled before the room check, so on false the caller can pass it to MakeRoom.
    needed = {entries_.size(), 0};
    for (const Entry& entry : entries_)
        needed.bytes = std::max(needed.bytes, entry.bytes.size());
    if (target.entries_.size() < needed.entries ||
        (!target.entries_.empty() && target.entries_.front().bytes.capacity() < needed.bytes))
        return false;
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        Entry& copy = target.entries_[i];
        copy.containerHandle = entries_[i].containerHandle;
        copy.hostControl = entries_[i].hostControl;
        copy.bytes.assign(entries_[i].bytes.begin(), entries_[i].bytes.end());
    }
    // Records how many placeholders were filled, so DropUnusedRoom can trim the rest.
    target.used_ = entries_.size();
    return true;
}
