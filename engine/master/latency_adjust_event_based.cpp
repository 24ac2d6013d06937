/*
 * Forwards each pin value and MIDI event reaching the event-based adjuster to every module on its
 * output plug, restamped by the module's latency, and hands any other event kind to the module's
 * own dispatch; the delay and datatype are carried over when the module is cloned.
 */
#include "engine/master/latency_adjust_event_based.h"
#include "engine/master/engine_module_types.h"

#include "engine/util/pin_description.h"

ug_base* LatencyAdjustEventBased2::Clone()
{
    auto* clone = static_cast<LatencyAdjustEventBased2*>(ug_base::Clone());
    clone->latency = latency;
    clone->datatype_ = datatype_;
    return clone;
}

void LatencyAdjustEventBased2::AddPlugs(int32_t datatype)
{
    datatype_ = datatype;
    for (int8_t direction : {static_cast<int8_t>(DIR_IN), static_cast<int8_t>(DIR_OUT)})
    {
        auto* plug = new UPlug(this, direction, static_cast<int8_t>(datatype));
        AddPlug(plug);
        plug->CreateStorage();
    }
}

void LatencyAdjustEventBased2::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    UPlug* output = PlugAt(1);
    // Every event is taken whatever its time: it leaves this module now, delayed.
    while (TimedEvent* event = TakeEarliestEvent())
    {
        // Events of other kinds are dispatched here and freed, and values or MIDI with no target
        // are dropped.
        const bool forwarded = event->kind == event_kind::kPinValue || event->kind == event_kind::kMidi;
        if (!forwarded || !output || output->connections.empty())
        {
            if (!forwarded)
                DispatchEvent(event);
            delete event;
            continue;
        }
        // A timestamp of 0 marks an initial value, which stays at 0; otherwise a value stamped
        // 1000 with a latency of 64 leaves stamped 1064.
        if (event->timestamp != 0)
            event->timestamp += latency;
        const auto& targets = output->connections;
        // Copies for targets from index 1 on are made before the original goes to target 0, since
        // each copy reads the original's payload.
        for (size_t i = 1; i < targets.size(); ++i)
        {
            TimedEvent* copy = TimedEvent::WithPayload(event->timestamp, event->kind, targets[i]->index,
                                                       event->Data(), event->size);
            targets[i]->owner->QueueEvent(copy);
        }
        event->pinIndex = targets[0]->index;
        targets[0]->owner->QueueEvent(event);
    }
    clock += sampleCount;
    SleepWhenIdle(blockPosition, sampleCount);
}

ug_base* CreateLatencyAdjustEventBased2()
{
    return new LatencyAdjustEventBased2();
}
