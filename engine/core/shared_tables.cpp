/*
 * Keeps every shared table in one vector under one mutex. A lookup scans it for an exact (key,
 * owner, name) match, and a new table is appended while the same lock is held, so two callers
 * asking for one new table end with a single entry.
 */
#include "engine/core/shared_tables.h"

#include "engine/core/lookup_table.h"
#include "platform/process_wide.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct SharedTableEntry
{
    std::unique_ptr<LookupTable> table;
    int32_t key;
    const void* owner;
    std::u16string name;
};

struct SharedTableList
{
    std::mutex lock;
    std::vector<SharedTableEntry> entries;
};

SharedTableList& tableList()
{
    static SharedTableList& list = platform::keepProcessWide(new SharedTableList);
    return list;
}
} // namespace

LookupTable* attachSharedTable(const void* owner, std::u16string_view name, int32_t key, int32_t entryCount,
                               bool integerTable, bool create)
{
    SharedTableList& list = tableList();
    std::lock_guard guard(list.lock);
    for (const SharedTableEntry& entry : list.entries)
    {
        if (entry.key == key && entry.owner == owner && entry.name == name)
        {
            // A table smaller than asked for would be read past its end.
            return entry.table->EntryCount() >= entryCount ? entry.table.get() : nullptr;
        }
    }
    if (!create)
        return nullptr;

    std::unique_ptr<LookupTable> table;
    if (integerTable)
        table = std::make_unique<ULookup_Integer>();
    else
        table = std::make_unique<ULookup>();
    // A table that fails to get its entries is dropped unlisted, so a later call may try again.
    if (!table->Allocate(entryCount))
        return nullptr;
    // Zeroes four bytes per entry through IntData, whichever table type was made.
    std::memset(table->IntData(), 0, static_cast<std::size_t>(entryCount) * 4);

    list.entries.push_back({std::move(table), key, owner, std::u16string(name)});
    return list.entries.back().table.get();
}

void releaseSharedTables(const void* owner)
{
    if (!owner)
        return;
    SharedTableList& list = tableList();
    std::lock_guard guard(list.lock);
    // Entries with a null owner are process-wide; the early return above keeps them from ever
    // being erased here.
    std::erase_if(list.entries, [owner](const SharedTableEntry& entry) { return entry.owner == owner; });
}
