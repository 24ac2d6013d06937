/*
 * Implements the slot table behind ParameterChangeTransfer. resize builds a sorted, deduplicated
 * id list with one atomic word and one written bit per id. addChange finds the slot by binary
 * search, packs a write count and the float bits into its word, and then sets its bit.
 * removeChanges marks every word, so takeChanges skips those values.
 */
#include "plugin/vst2/parameter_change_transfer.h"

#include <algorithm>

void ParameterChangeTransfer::resize(std::vector<vst3::ParamID> ids)
{
    std::sort(ids.begin(), ids.end());
    // Sorting and dropping repeats makes lookup a binary search with one slot per id: {7, 3, 9999,
    // 3} becomes {3, 7, 9999}.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids_ = std::move(ids);
    words_ = std::make_unique<std::atomic<uint64_t>[]>(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i)
    {
        words_[i].store(0, std::memory_order_relaxed);
    }
    readCounts_.assign(ids_.size(), 0);
    // Rounded up: 65 slots need 2 words, and 0 slots need none.
    writtenWords_ = (ids_.size() + 63) / 64;
    written_ = std::make_unique<std::atomic<uint64_t>[]>(writtenWords_);
    for (std::size_t w = 0; w < writtenWords_; ++w)
    {
        written_[w].store(0, std::memory_order_relaxed);
    }
    // Both counters restart equal, so a first reading with nothing added returns at once.
    added_.store(0);
    taken_.store(0);
}

int64_t ParameterChangeTransfer::slotOf(vst3::ParamID id) const
{
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    // lower_bound gives the first id not below `id`; only an exact match is a slot.
    return it != ids_.end() && *it == id ? static_cast<int64_t>(it - ids_.begin()) : -1;
}

bool ParameterChangeTransfer::addChange(vst3::ParamID id, double value)
{
    const int64_t slot = slotOf(id);
    if (slot < 0)
    {
        return false;
    }
    std::atomic<uint64_t>& word = words_[static_cast<std::size_t>(slot)];
    // The float's 32 bits fill the low half of the word, below the removed mark at bit 32.
    const uint64_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    uint64_t old = word.load(std::memory_order_relaxed);
    // A new count with the value, the removed mark cleared: the reader takes it once.
    while (!word.compare_exchange_weak(old, (((old >> kCountShift) + 1) << kCountShift) | bits,
                                       std::memory_order_release, std::memory_order_relaxed))
    {
    }
    const auto i = static_cast<std::size_t>(slot);
    // The bit is set after the word is stored. A reader that sees the bit finds the new count, and
    // a bit seen for a value already taken finds an unchanged count and is skipped.
    written_[i / 64].fetch_or(uint64_t{1} << (i % 64), std::memory_order_release);
    added_.fetch_add(1, std::memory_order_release);
    return true;
}

void ParameterChangeTransfer::transferChangesTo(vst3::IParameterChanges& changes)
{
    takeChanges(
        [&changes](const Change& change)
        {
            vst3::int32 index = 0;
            if (vst3::IParamValueQueue* queue = changes.addParameterData(change.id, index))
            {
                queue->addPoint(0, change.value, index);
            }
        });
}

void ParameterChangeTransfer::removeChanges()
{
    for (std::size_t i = 0; i < ids_.size(); ++i)
    {
        // Sets bit 32 without touching the count; the next addChange rebuilds the word from the
        // count and value alone, which clears the mark.
        words_[i].fetch_or(kRemoved, std::memory_order_acq_rel);
    }
}
