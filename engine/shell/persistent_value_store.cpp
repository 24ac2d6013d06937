#include "engine/shell/persistent_value_store.h"

#include <algorithm>
#include <utility>

PersistentValueStore::Entry* PersistentValueStore::Find(int32_t containerHandle, int32_t hostControl)
{
    for (Entry& entry : entries_)
    {
        if (entry.containerHandle == containerHandle && entry.hostControl == hostControl)
            return &entry;
    }
    return nullptr;
}

ByteView PersistentValueStore::Get(int32_t containerHandle, int32_t hostControl, ByteView defaultValue)
{
    if (const Entry* entry = Find(containerHandle, hostControl))
        return entry->bytes;
    entries_.push_back({containerHandle, hostControl, {defaultValue.begin(), defaultValue.end()}});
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
        const bool changed = !std::equal(value.begin(), value.end(), entry->bytes.begin());
        std::copy(value.begin(), value.end(), entry->bytes.begin());
        return changed;
    }
    std::vector<uint8_t> fresh(value.begin(), value.end());
    replaced_.push_back(std::exchange(entry->bytes, std::move(fresh)));
    return true;
}
