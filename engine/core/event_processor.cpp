/*
 * Keeps each object's timed events in a doubly linked ring through a sentinel, sorted by
 * timestamp, with a copy of the earliest timestamp that every change to the ring refreshes.
 * QueueEvent places events by time and applies the pin-event ordering and replacement; the owner's
 * routine then takes them out with TakeDueEvent or TakeEarliestEvent as its clock advances.
 * DropPinEvents and ResumeAt rewrite the ring in place, and the destructor deletes whatever is
 * still queued.
 */
#include "engine/core/event_processor.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"

EventProcessor::~EventProcessor()
{
    EventLink* link = sentinel_.later;
    while (link != &sentinel_)
    {
        EventLink* next = link->later;
        delete AsEvent(link);
        link = next;
    }
}

void EventProcessor::Wake()
{
    audioMaster->WakeIfSleeping(this);
    sleeping = false;
}

void EventProcessor::InsertAfter(EventLink* position, TimedEvent* event)
{
    event->earlier = position;
    event->later = position->later;
    position->later->earlier = event;
    position->later = event;
}

void EventProcessor::Unlink(TimedEvent* event)
{
    event->earlier->later = event->later;
    event->later->earlier = event->earlier;
    event->earlier = event->later = nullptr;
}

void EventProcessor::QueueEvent(TimedEvent* event)
{
    if (sleeping && (flags & module_flags::kSuspended) == 0)
        Wake();
    // A keep-awake event is restamped to kNeverDue, whatever it was sent with, so it sorts after
    // every finite event.
    if (event->kind == event_kind::kKeepAwake)
        event->timestamp = kNeverDue;

    const int64_t t = event->timestamp;

    // Walking from the latest event keeps insertion cheap for events queued in time order.
    EventLink* found = sentinel_.earlier;
    // Stops at the latest event stamped at or before t, or at the sentinel; inserting after it
    // puts the event behind every one stamped alike. For stamps 10, 20, 30 and t = 20 it stops at
    // 20.
    while (found != &sentinel_ && AsEvent(found)->timestamp > t)
        found = found->earlier;

    if (!event_kind::isPinEvent(event->kind) || found == &sentinel_ || AsEvent(found)->timestamp < t)
    {
        InsertAfter(found, event);
        // Only an event placed before all others moves the earliest timestamp, and only then is
        // the master told.
        if (found == &sentinel_)
        {
            earliestTimestamp_ = t;
            if (audioMaster)
                audioMaster->NoteEarlierEvent();
        }
        return;
    }

    // A pin event among events stamped t: after a start event, ordered by pin index.
    EventLink* position = found;
    // Here found is stamped exactly t. The walk passes non-pin events and pin events of higher
    // index until an earlier stamp, a start event or a pin event of equal or lower index. With pin
    // 5, start, pin 9 queued at 0, pin 1 passes pin 9 and stops at the start event.
    while (position != &sentinel_)
    {
        const TimedEvent* other = AsEvent(position);
        if (other->timestamp < t || other->kind == event_kind::kStart ||
            (event_kind::isPinEvent(other->kind) && other->pinIndex <= event->pinIndex))
            break;
        position = position->earlier;
    }
    InsertAfter(position, event);

    // A new value for the same pin at the same time replaces the queued one; a line keeps the value
    // it starts from.
    if (position != &sentinel_)
    {
        TimedEvent* previous = AsEvent(position);
        // The event just before the new one is the only one that can share its pin and time. A
        // ramp after a value keeps both, so the ramp has its start value.
        if (previous->timestamp == t && event_kind::isPinEvent(previous->kind) &&
            previous->pinIndex == event->pinIndex &&
            !(event->kind == event_kind::kPinRamp && previous->kind == event_kind::kPinValue))
        {
            Unlink(previous);
            delete previous;
        }
    }
    // Placed among events stamped alike, it leaves the earliest timestamp as it was.
}

void EventProcessor::QueueCallbackEvent(int64_t timestamp, EventCallback routine)
{
    auto* event = new TimedEvent(timestamp, event_kind::kCallback);
    event->SetRoutine(routine);
    QueueEvent(event);
}

void EventProcessor::DropPinEvents(int32_t pinIndex)
{
    const int64_t blockStart = audioMaster->BlockStartClock();

    // Walking from the latest, the first event of this pin stamped at or before the block start is
    // the one kept; with none, nothing is dropped.
    EventLink* keep = sentinel_.earlier;
    for (; keep != &sentinel_; keep = keep->earlier)
    {
        const TimedEvent* event = AsEvent(keep);
        if (event_kind::isPinEvent(event->kind) && event->pinIndex == pinIndex &&
            event->timestamp <= blockStart)
            break;
    }
    if (keep == &sentinel_)
        return;

    // Deletes every earlier event of this pin; other kinds and pins stay. For stamps 10, 20, 30
    // and block start 25, only 10 goes.
    EventLink* link = keep->earlier;
    while (link != &sentinel_)
    {
        EventLink* earlier = link->earlier;
        TimedEvent* event = AsEvent(link);
        if (event_kind::isPinEvent(event->kind) && event->pinIndex == pinIndex)
        {
            Unlink(event);
            delete event;
        }
        link = earlier;
    }
    NoteEarliestTimestamp();
}

void EventProcessor::ResumeAt(int64_t timestamp)
{
    // The ring is sorted, so the walk stops at the first event not earlier than timestamp. Events
    // at 900, 950, 1200 resumed at 1000 end at 1000, 1000, 1200.
    for (EventLink* link = sentinel_.later; link != &sentinel_; link = link->later)
    {
        TimedEvent* event = AsEvent(link);
        if (event->timestamp >= timestamp)
            break;
        event->timestamp = timestamp;
    }
    NoteEarliestTimestamp();
    clock = timestamp;
}

int32_t EventProcessor::BlockPositionOfClock() const
{
    return static_cast<int32_t>(clock - audioMaster->BlockStartClock());
}

float EventProcessor::SampleRate() const
{
    return audioMaster->SampleRate();
}

TimedEvent* EventProcessor::EarliestEvent() const
{
    return HasQueuedEvents() ? AsEvent(sentinel_.later) : nullptr;
}

TimedEvent* EventProcessor::TakeDueEvent()
{
    TimedEvent* event = EarliestEvent();
    // Due means stamped at or before the own clock; the kind check keeps a keep-awake event queued
    // whatever the clock.
    if (!event || event->timestamp > clock || event->kind == event_kind::kKeepAwake)
        return nullptr;
    Unlink(event);
    NoteEarliestTimestamp();
    return event;
}

TimedEvent* EventProcessor::TakeEarliestEvent()
{
    TimedEvent* event = EarliestEvent();
    if (event)
    {
        Unlink(event);
        NoteEarliestTimestamp();
    }
    return event;
}
