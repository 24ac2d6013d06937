/*
 * Implements LookupTable's aligned storage and its one-time fill handshake. state_ goes from empty
 * to filling for the single caller that wins the compare-exchange, and to filled when that caller
 * publishes. SharedTableRef attaches a table through the module's audio master and then enters the
 * same handshake.
 */
#include "engine/core/lookup_table.h"

#include "engine/events/aligned_memory.h"

#include "engine/core/event_processor.h"
#include "engine/core/i_ts_audio_master.h"

#include <limits>

LookupTable::~LookupTable()
{
    aligned_memory::release(data_);
}

bool LookupTable::Allocate(int32_t count)
{
    aligned_memory::release(data_);
    data_ = nullptr;
    count_ = 0;
    if (count <= 0)
        return false;
    constexpr std::size_t kAlignment = 32;
    // Rounds the byte count up to whole 32-byte units: 10 entries are 40 bytes, allocated as 64.
    const std::size_t bytes =
        (static_cast<std::size_t>(count) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    data_ = aligned_memory::allocate(kAlignment, bytes);
    if (!data_)
        return false;
    count_ = count;
    return true;
}

void LookupTable::SetFloat(int32_t index, float value)
{
    if (value > -1e-20f && value < 1e-20f)
        value = 0.0f;
    static_cast<float*>(data_)[index] = value;
}

bool LookupTable::ClaimFill()
{
    int32_t expected = kEmpty;
    if (state_.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
    {
        filler_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    while (state_.load(std::memory_order_acquire) != kFilled)
    {
        // A repeated claim on the filling thread stops waiting here, since only that thread can
        // publish the fill it claimed.
        if (filler_.load(std::memory_order_relaxed) == std::this_thread::get_id())
            break;
        std::this_thread::yield();
    }
    return false;
}

void LookupTable::PublishFilled()
{
    state_.store(kFilled, std::memory_order_release);
}

bool SharedTableRef::AttachWaveTable(EventProcessor* module, const std::u16string& name, int32_t tableKey)
{
    constexpr int32_t kWaveTableEntries = 517;
    module->audioMaster->AttachSharedTable(name, table, tableKey, kWaveTableEntries, false, true, true);
    if (!table)
        return false;
    key = tableKey;
    return table->ClaimFill();
}
