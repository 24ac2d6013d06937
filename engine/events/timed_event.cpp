/*
 * Gives events a copy of their payload and routes records and heap payloads through event_memory,
 * freeing each payload with the size it was allocated at.
 */
#include "engine/events/timed_event.h"

#include "engine/events/event_memory.h"

#include <cstring>

// operator new ignores the requested size and takes one event record, so the type must fit in
// kEventRecordBytes.
static_assert(sizeof(TimedEvent) <= event_memory::kEventRecordBytes);

TimedEvent* TimedEvent::WithPayload(int64_t timestamp, int32_t kind, int32_t pinIndex, const void* data,
                                    int32_t size)
{
    auto* event = new TimedEvent(timestamp, kind, pinIndex, size);
    // A size of zero or less copies nothing and leaves data unread.
    if (size <= 0)
        return event;
    if (size <= kInlineBytes)
    {
        std::memcpy(&event->inlinePayload, data, static_cast<std::size_t>(size));
    }
    else
    {
        event->heapPayload =
            static_cast<uint8_t*>(event_memory::allocatePayload(static_cast<std::size_t>(size)));
        std::memcpy(event->heapPayload, data, static_cast<std::size_t>(size));
    }
    return event;
}

TimedEvent::~TimedEvent()
{
    if (heapPayload)
        event_memory::freePayload(heapPayload, static_cast<std::size_t>(size));
}

void* TimedEvent::operator new(std::size_t)
{
    return event_memory::allocateEventRecord();
}

void TimedEvent::operator delete(void* block)
{
    event_memory::freeEventRecord(block);
}
