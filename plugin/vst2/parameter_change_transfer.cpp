#include "plugin/vst2/parameter_change_transfer.h"

void ParameterChangeTransfer::resize(vst3::int32 capacity)
{
    size_ = static_cast<uint64_t>(capacity > 0 ? capacity : 0);
    slots_ = size_ > 0 ? std::make_unique<Slot[]>(size_) : nullptr;
    for (uint64_t i = 0; i < size_; ++i)
    {
        slots_[i].sequence.store(i, std::memory_order_relaxed);
    }
    write_.store(0);
    read_.store(0);
    removeUpTo_.store(0);
}

bool ParameterChangeTransfer::addChange(vst3::ParamID id, double value, vst3::int32 sampleOffset)
{
    if (size_ == 0)
    {
        return false;
    }
    uint64_t write = write_.load(std::memory_order_relaxed);
    for (;;)
    {
        Slot& slot = slots_[write % size_];
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        if (sequence == write)
        {
            if (write_.compare_exchange_weak(write, write + 1, std::memory_order_relaxed))
            {
                slot.change = {id, value, sampleOffset};
                slot.sequence.store(write + 1, std::memory_order_release);
                return true;
            }
            // Another writer claimed it; `write` holds the count it left.
        }
        else if (sequence < write)
        {
            return false; // the slot still holds a change of the lap before: full
        }
        else
        {
            write = write_.load(std::memory_order_relaxed);
        }
    }
}

bool ParameterChangeTransfer::getNextChange(Change& change)
{
    if (size_ == 0)
    {
        return false;
    }
    const uint64_t removed = removeUpTo_.load(std::memory_order_acquire);
    for (;;)
    {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        Slot& slot = slots_[read % size_];
        if (slot.sequence.load(std::memory_order_acquire) != read + 1)
        {
            return false;
        }
        const Change taken = slot.change;
        slot.sequence.store(read + size_, std::memory_order_release);
        read_.store(read + 1, std::memory_order_release);
        if (read >= removed)
        {
            change = taken;
            return true;
        }
    }
}

void ParameterChangeTransfer::transferChangesTo(vst3::IParameterChanges& changes)
{
    Change change;
    while (getNextChange(change))
    {
        vst3::int32 index = 0;
        if (vst3::IParamValueQueue* queue = changes.addParameterData(change.id, index))
        {
            queue->addPoint(change.sampleOffset, change.value, index);
        }
    }
}

void ParameterChangeTransfer::removeChanges()
{
    // Two threads removing at once leave the later mark.
    const uint64_t mark = write_.load(std::memory_order_acquire);
    uint64_t current = removeUpTo_.load(std::memory_order_relaxed);
    while (current < mark && !removeUpTo_.compare_exchange_weak(current, mark, std::memory_order_release,
                                                                std::memory_order_relaxed))
    {
    }
}
