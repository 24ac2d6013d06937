#include "plugin/vst2/parameter_change_transfer.h"

void ParameterChangeTransfer::resize(vst3::int32 capacity)
{
    // One slot stays free so that a full ring and an empty one differ.
    ring_.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0) + 1, Change{});
    read_.store(0);
    write_.store(0);
}

bool ParameterChangeTransfer::addChange(vst3::ParamID id, double value, vst3::int32 sampleOffset)
{
    if (ring_.empty())
    {
        return false;
    }
    const std::size_t write = write_.load(std::memory_order_relaxed);
    const std::size_t next = (write + 1) % ring_.size();
    if (next == read_.load(std::memory_order_acquire))
    {
        return false;
    }
    ring_[write] = {id, value, sampleOffset};
    write_.store(next, std::memory_order_release);
    return true;
}

bool ParameterChangeTransfer::getNextChange(Change& change)
{
    const std::size_t read = read_.load(std::memory_order_relaxed);
    if (read == write_.load(std::memory_order_acquire))
    {
        return false;
    }
    change = ring_[read];
    read_.store((read + 1) % ring_.size(), std::memory_order_release);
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
    write_.store(read_.load(std::memory_order_acquire), std::memory_order_release);
}
