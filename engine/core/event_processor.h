#pragma once
// The base of everything the audio master runs: a time-ordered list of timed events, the object's
// own sample clock and its place in the scheduling.
//
// Modules never call each other to pass a value at a sample position: they queue a timed event on
// the receiver, which acts on it when its own clock reaches the event's timestamp. The list is used
// on the audio thread only (and on the building thread before the graph runs); nothing is locked.

#include "engine/events/dsp_msg_target.h"
#include "engine/events/timed_event.h"

#include <cstdint>

class ITsAudioMaster;
class OutputView;

class EventProcessor : public dsp_msg_target
{
public:
    EventProcessor() = default;
    // Frees every queued event with its payload.
    ~EventProcessor() override;
    EventProcessor(const EventProcessor&) = delete;
    EventProcessor& operator=(const EventProcessor&) = delete;

    // Runs `sampleCount` samples starting at `blockPosition` inside the current internal block.
    virtual void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) {}
    // Acts on one due event; the caller frees it afterwards.
    virtual void DispatchEvent(const TimedEvent* event) {}
    // Puts the object back into its audio master's run list and clears the sleeping flag.
    virtual void Wake();
    virtual void HandleNotification(int32_t code, int32_t value) {}

    // Takes ownership of `event` and inserts it by time. A sleeping object that is not suspended is
    // woken first. Events stamped alike keep their queuing order, except pin events (kinds 100 to
    // 102): among those stamped alike, they go after a start event and are ordered by ascending pin
    // index, and a new one replaces a queued one of the same pin.
    void QueueEvent(TimedEvent* event);
    // Queues a kind-17 event that calls `routine` with this object when `timestamp` is reached.
    void QueueCallbackEvent(int64_t timestamp, EventCallback routine);
    // For `pinIndex`, keeps the latest pin event stamped at or before the start of the current
    // internal block and every pin event after it; older pin events of that pin are deleted. Keeps a
    // suspended module from accumulating values.
    void DropPinEvents(int32_t pinIndex);
    // Moves every event stamped before `timestamp` to it and sets the own clock to it.
    void ResumeAt(int64_t timestamp);

    // Own clock minus the audio master's block-start clock.
    int32_t BlockPositionOfClock() const;
    float SampleRate() const;

    bool HasQueuedEvents() const { return sentinel_.later != &sentinel_; }
    // Whether an event is queued with a timestamp before `end`. Read at every module's turn, so it
    // compares with a copy of the earliest timestamp kept in the object rather than reaching into
    // the list.
    bool EventDueBefore(int64_t end) const { return earliestTimestamp_ < end; }
    // The earliest queued event's timestamp; kNeverDue when nothing is queued. It comes nearer only
    // when an event is queued (ITsAudioMaster::NoteEarlierEvent).
    int64_t NextEventTime() const { return earliestTimestamp_; }
    // The earliest queued event, or null.
    TimedEvent* EarliestEvent() const;
    // The event queued after `event`, or null.
    TimedEvent* LaterEvent(const TimedEvent* event) const
    {
        return event->later == &sentinel_ ? nullptr : AsEvent(event->later);
    }
    // Unlinks and returns the earliest event when it is due at the own clock (stamped at or before
    // it); null otherwise. A keep-awake event (kind 20) is never due.
    TimedEvent* TakeDueEvent();
    // Unlinks and returns the earliest event whatever its time; null when none is queued.
    TimedEvent* TakeEarliestEvent();

    // The members are laid out so that the copy of the earliest timestamp makes no module larger:
    // sortOrder fills the room after the two flags, and runListIndex comes last, sharing its eight
    // bytes with a derived class's first four-byte member.
    int32_t flags = 0; // module flag word (module_flags.h)
    // True while a slice with no event due is nothing but the process routine over the slice (as in
    // ug_base::ProcessSubBlock): the audio master then calls the routine itself, sparing a dispatch.
    bool routineRunsSlice = false;
    bool sleeping = false;  // not in the audio master's list of objects to run
    int32_t sortOrder = -1; // -1 until computed
    int64_t clock = 0;      // the timestamp of the next sample this object processes
    ITsAudioMaster* audioMaster = nullptr;
    // The view its output may be shown in, null for none: the audio master lets the view decide
    // before each slice the module runs without an event, and takes it back before a slice with one
    // (OutputView).
    OutputView* outputView = nullptr;

private:
    static TimedEvent* AsEvent(EventLink* link) { return static_cast<TimedEvent*>(link); }
    static void InsertAfter(EventLink* position, TimedEvent* event);
    static void Unlink(TimedEvent* event);
    // Copies the earliest event's timestamp into earliestTimestamp_, after a change that may have
    // taken the earliest event away or moved it.
    void NoteEarliestTimestamp()
    {
        earliestTimestamp_ = HasQueuedEvents() ? AsEvent(sentinel_.later)->timestamp : kNeverDue;
    }

    // A ring through the sentinel: sentinel.later is the earliest event, sentinel.earlier the latest.
    EventLink sentinel_{&sentinel_, &sentinel_};
    // The earliest event's timestamp; kNeverDue when nothing is queued (a keep-awake event's own
    // timestamp, which no end passes either).
    int64_t earliestTimestamp_ = kNeverDue;

public:
    int32_t runListIndex = -1; // -1 while not in the run list
};
