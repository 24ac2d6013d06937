#pragma once
// A value, state change or request queued on an engine object for a given sample.

#include <cstdint>
#include <cstring>
#include <limits>

class ug_base;
struct TimedEvent;

// Event kinds. Only pin events (100 to 102 and 105) and the start event (104) mean anything to the
// event list itself; every other kind is interpreted by the receiving module alone.
namespace event_kind
{
constexpr int32_t kResetVoice = 1;    // inlinePayload = voice index
constexpr int32_t kNotification = 5;  // pinIndex = code, size = value
constexpr int32_t kProgramChange = 6; // pinIndex = program number
constexpr int32_t kDrumTrigger = 10;  // private to the drum trigger module
constexpr int32_t kVoicePrimingTick = 12;
constexpr int32_t kVoiceActivity = 13; // inlinePayload = voice, size = float bits of the level
constexpr int32_t kRetryPendingNotes = 15;
constexpr int32_t kCallback = 17; // routine
constexpr int32_t kControllerQueueTick = 18;
constexpr int32_t kReleaseVoice = 19;  // inlinePayload = voice index
constexpr int32_t kKeepAwake = 20;     // never due
constexpr int32_t kPinValue = 100;     // pinIndex, size, payload
constexpr int32_t kStreaming = 101;    // pinIndex
constexpr int32_t kNotStreaming = 102; // pinIndex (stopped or a single value)
constexpr int32_t kMidi = 103;         // pinIndex, size, payload
constexpr int32_t kStart = 104;
// A float value reached by a straight line: pinIndex, inlinePayload = the value's bits, size = the
// samples the line takes from the event's own (at least 1). Sent only to inputs that follow lines
// (plug_flags::kFollowsRamps); every other input takes the value as a pin value.
constexpr int32_t kPinRamp = 105;

constexpr bool isPinEvent(int32_t kind)
{
    return (kind >= kPinValue && kind <= kNotStreaming) || kind == kPinRamp;
}
} // namespace event_kind

// The timestamp of a keep-awake event: it is never reached.
constexpr int64_t kNeverDue = std::numeric_limits<int64_t>::max();

// A routine that a kind-17 event calls on its receiving module when it is due.
using EventCallback = void (*)(ug_base* module, const TimedEvent* event);

// The links of the event list; the list's sentinel is a bare link.
struct EventLink
{
    EventLink* earlier = nullptr;
    EventLink* later = nullptr;
};

// One queued event. Created by its sender, owned by the receiving list from EventProcessor::QueueEvent
// on, freed after dispatch (with its payload). Records and small payloads come from the per-thread
// caches of event_memory, so steady-state sending allocates nothing.
struct TimedEvent : EventLink
{
    // Payloads of at most this many bytes travel in inlinePayload.
    static constexpr int32_t kInlineBytes = 4;

    TimedEvent(int64_t timestamp, int32_t kind, int32_t pinIndex = 0, int32_t size = 0,
               int32_t inlinePayload = 0)
        : timestamp(timestamp), kind(kind), pinIndex(pinIndex), size(size), inlinePayload(inlinePayload)
    {
    }
    // An event carrying a copy of `size` bytes: inline up to kInlineBytes, else in an owned heap copy.
    static TimedEvent* WithPayload(int64_t timestamp, int32_t kind, int32_t pinIndex, const void* data,
                                   int32_t size);

    ~TimedEvent();
    TimedEvent(const TimedEvent&) = delete;
    TimedEvent& operator=(const TimedEvent&) = delete;

    // The payload bytes (size of them): inline or on the heap.
    const void* Data() const { return heapPayload ? static_cast<const void*>(heapPayload) : &inlinePayload; }

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    // The routine a kind-17 event calls: it lives in the size and inline-payload fields, which that
    // kind does not use otherwise, so that a record stays 48 bytes (a master keeps thousands).
    EventCallback Routine() const
    {
        EventCallback routine;
        std::memcpy(&routine, &size, sizeof routine);
        return routine;
    }
    void SetRoutine(EventCallback routine) { std::memcpy(&size, &routine, sizeof routine); }

    int64_t timestamp; // absolute sample clock at which the event is due
    int32_t kind;      // event_kind
    int32_t pinIndex;  // receiving plug index; notification code; program number
    // With inlinePayload right after it, the routine of a kind-17 event (Routine).
    alignas(EventCallback) int32_t size; // payload bytes; notification value; activity level bits
    int32_t inlinePayload;               // payload of at most 4 bytes; voice index
    uint8_t* heapPayload = nullptr;      // payload of more than 4 bytes, owned
};
