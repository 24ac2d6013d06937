/*
 * Implements fixed-capacity parameter queues and event lists that a host fills between blocks and
 * a plug-in reads. ParameterChanges cuts one point array into equal slices, one per queue, and
 * hands the queues out in order until all are taken. Its clear resets only the count, and each
 * queue handed out again is reset to its new id. EventList copies events into a vector sized at
 * construction.
 */
#include "vst/host_process_data.h"

#include <algorithm>

namespace vst3
{

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IParamValueQueue>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count_)
    {
        return kResultFalse;
    }
    sampleOffset = points_[index].offset;
    value = points_[index].value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    int32 at = 0;
    // This is a linear scan for the first point at or past the offset. Adding offsets 10, 30 and
    // then 20 gives at = 1 for 20, so 30 moves up to index 2.
    while (at < count_ && points_[at].offset < sampleOffset)
    {
        ++at;
    }
    if (at < count_ && points_[at].offset == sampleOffset)
    {
        points_[at].value = value;
        index = at;
        return kResultOk;
    }
    // The replacement case is checked before fullness, so a full queue still accepts a new value
    // at an existing offset.
    if (count_ == maxPoints_)
    {
        return kResultFalse;
    }
    std::copy_backward(points_ + at, points_ + count_, points_ + count_ + 1);
    points_[at] = {sampleOffset, value};
    ++count_;
    index = at;
    return kResultOk;
}

void ParamValueQueue::reset(ParamID id)
{
    id_ = id;
    count_ = 0;
}

ParameterChanges::ParameterChanges(int32 maxParameters, int32 maxPointsPerParameter)
{
    // Counts below 1 are raised to 1, so every queue gets a non-empty slice. For example, 4
    // parameters of 8 points make 32 points, and queue 2 starts at point 16.
    const auto queues = static_cast<std::size_t>(std::max(maxParameters, 1));
    const int32 perQueue = std::max(maxPointsPerParameter, 1);
    // The points are left uninitialised; only points below a queue's count are read, and addPoint
    // writes each of them first.
    points_ =
        std::make_unique_for_overwrite<ParamValueQueue::Point[]>(queues * static_cast<std::size_t>(perQueue));
    queues_.reserve(queues);
    for (std::size_t i = 0; i < queues; ++i)
    {
        queues_.emplace_back(points_.get() + i * static_cast<std::size_t>(perQueue), perQueue);
    }
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IParameterChanges>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < count_ ? &queues_[index] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < count_; ++i)
    {
        if (queues_[i].getParameterId() == id)
        {
            index = i;
            return &queues_[i];
        }
    }
    if (count_ == static_cast<int32>(queues_.size()))
    {
        return nullptr;
    }
    // Resetting on hand-out empties points left over from an earlier block, since clear touched
    // only the list count.
    queues_[count_].reset(id);
    index = count_;
    return &queues_[count_++];
}

EventList::EventList(int32 maxEvents) : events_(static_cast<std::size_t>(std::max(maxEvents, 1))) {}

tresult EventList::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IEventList>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= count_)
    {
        return kInvalidArgument;
    }
    e = events_[index];
    return kResultOk;
}

tresult EventList::addEvent(Event& e)
{
    if (count_ == static_cast<int32>(events_.size()))
    {
        return kResultFalse;
    }
    events_[count_++] = e;
    return kResultOk;
}

} // namespace vst3
