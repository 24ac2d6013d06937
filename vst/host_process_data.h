#pragma once
// The host's per-block input objects: ParameterChanges with their ParamValueQueues and
// EventList. All capacities are fixed at construction so that filling them between blocks and
// reading them on the audio thread never allocates.

#include "vst/events.h"
#include "vst/parameter_changes.h"

#include <memory>
#include <vector>

namespace vst3
{

// One parameter's points, owned by its ParameterChanges (addRef and release count nothing).
class ParamValueQueue : public IParamValueQueue
{
public:
    struct Point
    {
        int32 offset;
        ParamValue value;
    };

    // Room for `maxPoints` points at `points`, which the owner keeps.
    ParamValueQueue(Point* points, int32 maxPoints) : points_(points), maxPoints_(maxPoints) {}

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    ParamID getParameterId() override { return id_; }
    int32 getPointCount() override { return count_; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    // Points are kept sorted by offset; a point at an offset already present replaces its value.
    // kResultFalse when the queue is full.
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    void reset(ParamID id);

private:
    ParamID id_ = 0;
    Point* points_;
    int32 maxPoints_;
    int32 count_ = 0;
};

class ParameterChanges : public RefCounted, public IParameterChanges
{
public:
    ParameterChanges(int32 maxParameters, int32 maxPointsPerParameter);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    int32 getParameterCount() override { return count_; }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    // Empties the list for the next block. [the thread that fills it]
    void clear() { count_ = 0; }

private:
    // Every queue's points in one block, written only as points are added: a host sized for
    // thousands of parameters pays for the points it uses.
    std::unique_ptr<ParamValueQueue::Point[]> points_;
    std::vector<ParamValueQueue> queues_;
    int32 count_ = 0;
};

class EventList : public RefCounted, public IEventList
{
public:
    explicit EventList(int32 maxEvents);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    int32 getEventCount() override { return count_; }
    tresult getEvent(int32 index, Event& e) override;
    // kResultFalse when the list is full.
    tresult addEvent(Event& e) override;

    void clear() { count_ = 0; }

private:
    std::vector<Event> events_;
    int32 count_ = 0;
};

} // namespace vst3
