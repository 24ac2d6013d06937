#pragma once
// The shared-table pattern of classic modules: a lookup table attached by name and key, filled once
// by its first user, entry by entry, and only read afterwards. Tables that depend on the sample rate
// use the rate as their key; others use kAnyRateKey. [building thread: a module's Start]

#include "engine/core/lookup_table.h"
#include "engine/core/ug_base.h"

#include "engine/util/float_to_int.h"

#include <cstdint>
#include <string>

// The key of a table that serves every sample rate.
constexpr int32_t kAnyRateKey = -1;

// The key of a table made for the module's sample rate: the rate as an integer.
inline int32_t sampleRateKey(const ug_base& module)
{
    return truncToInt32(module.SampleRate());
}

// When the caller is the first user of `table`, sets every entry through set(i) and publishes the
// table; other users find it filled. Returns `table`, which may be null.
template <typename Set> LookupTable* fillOnce(LookupTable* table, int32_t entryCount, Set&& set)
{
    if (table && table->ClaimFill())
    {
        for (int32_t i = 0; i < entryCount; ++i)
            set(i);
        table->PublishFilled();
    }
    return table;
}

// Attaches the process-wide float table `name` with `key` and `entryCount` entries; when the caller
// is its first user, fills entry i with fill(i) (magnitudes below 1e-20 are stored as 0) and
// publishes it. Null when the table could not be made.
template <typename Fill>
LookupTable* attachSharedFloatTable(ug_base& module, const std::u16string& name, int32_t key,
                                    int32_t entryCount, Fill&& fill)
{
    LookupTable* table = nullptr;
    module.AttachSharedFloatTable(name, table, key, entryCount, true, true);
    return fillOnce(table, entryCount, [&](int32_t i) { table->SetFloat(i, fill(i)); });
}

// The same for a table of int32 entries.
template <typename Fill>
LookupTable* attachSharedIntTable(ug_base& module, const std::u16string& name, int32_t key,
                                  int32_t entryCount, Fill&& fill)
{
    LookupTable* table = nullptr;
    module.AttachSharedIntTable(name, table, key, entryCount, true, true);
    return fillOnce(table, entryCount, [&](int32_t i) { table->SetInt(i, fill(i)); });
}
