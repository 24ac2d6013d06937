#include "plugin/vst2/parameter_change_transfer.h"

void ParameterChangeTransfer::resize(vst3::int32 capacity)
{
    ring_.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0), Change{});
    read_.store(0);
    write_.store(0);
    removeUpTo_.store(0);
}

bool ParameterChangeTransfer::addChange(vst3::ParamID id, double value, vst3::int32 sampleOffset)
{
    const uint64_t write = write_.load(std::memory_order_relaxed);
    if (ring_.empty() || write - read_.load(std::memory_order_acquire) >= ring_.size())
    {
        return false;
    }
    ring_[write % ring_.size()] = {id, value, sampleOffset};
    write_.store(write + 1, std::memory_order_release);
    return true;
}

void ParameterChangeTransfer::honourRemoval()
{
    const uint64_t mark = removeUpTo_.load(std::memory_order_acquire);
    if (mark > read_.load(std::memory_order_relaxed))
    {
        read_.store(mark, std::memory_order_release);
    }
}

bool ParameterChangeTransfer::getNextChange(Change& change)
{
    honourRemoval();
    const uint64_t read = read_.load(std::memory_order_relaxed);
    if (read == write_.load(std::memory_order_acquire))
    {
        return false;
    }
    change = ring_[read % ring_.size()];
    read_.store(read + 1, std::memory_order_release);
    return true;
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
    removeUpTo_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
}
