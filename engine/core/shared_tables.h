#pragma once
// The process-wide list of shared lookup tables, found by (name, key, owner). The owner is the
// runtime shell of the plug-in instance that made a per-instance table, or null for a table shared
// by the whole process. The list is guarded by one process-wide lock, held only for the search.
// Filling is the tables' own business (LookupTable::ClaimFill). [any thread]

#include <cstdint>
#include <string_view>

class LookupTable;

// The table with exactly this name, key and owner, provided it holds at least `entryCount` entries
// (a listed table that is smaller gives null); when none is listed and `create` is set, a new
// zero-filled table of `entryCount` entries (ULookup_Integer when `integerTable`, else ULookup),
// listed only when it got its entries. Null when nothing is found or made.
LookupTable* attachSharedTable(const void* owner, std::u16string_view name, int32_t key, int32_t entryCount,
                               bool integerTable, bool create);

// Frees the per-instance tables of `owner`, whose runtime shell is going away (no module of that
// instance may use them any more). Process-wide tables stay until the process ends.
void releaseSharedTables(const void* owner);
