// Running a module inside a slice and acting on its events.
#include "engine/core/ug_base.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/util/conversions.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// Events one module acts on in one slice at the most. A value loop without delay (a malformed document
// can join a module's output to its own input across a container's edge) queues a new event at the
// same sample for every one it handles; past this many the rest wait for the next slice, so the
// block ends. Patches that work have a few events per module and slice.
constexpr int32_t kMaxEventsPerSlice = 65536;

// Up to four payload bytes as an int32 (the width small values travel in).
int32_t smallValueOf(const TimedEvent& event)
{
    int32_t value = 0;
    std::memcpy(&value, event.Data(), static_cast<size_t>(std::clamp(event.size, 0, 4)));
    return value;
}
} // namespace

void ug_base::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    const int64_t end = clock + sampleCount;
    int32_t dispatched = 0;
    while (const TimedEvent* first = EarliestEvent())
    {
        if (first->timestamp >= end || dispatched >= kMaxEventsPerSlice)
            break;
        // An event stamped before the clock is due now.
        const auto span = static_cast<int32_t>(std::max<int64_t>(first->timestamp - clock, 0));
        if (span > 0)
        {
            (this->*processRoutine)(blockPosition, span);
            clock += span;
            sampleCount -= span;
            blockPosition += span;
        }

        // At this sample every pin value is written before any event is acted on. (The routine may
        // have queued events of its own, so the list is read again.)
        for (const TimedEvent* event = EarliestEvent(); event && event->timestamp <= clock;
             event = LaterEvent(event))
        {
            if (event->kind == event_kind::kPinValue)
                ApplyPinValueEvent(event);
        }
        for (TimedEvent* event = nullptr; dispatched < kMaxEventsPerSlice && (event = TakeDueEvent());)
        {
            DispatchEvent(event);
            delete event;
            ++dispatched;
        }
    }
    if (sampleCount > 0)
        (this->*processRoutine)(blockPosition, sampleCount);
    clock = end;
}

void ug_base::DispatchEvent(const TimedEvent* event)
{
    switch (event->kind)
    {
    case event_kind::kNotification:
        HandleNotification(event->pinIndex, event->size);
        break;
    case event_kind::kCallback:
        if (EventCallback routine = event->Routine())
            routine(this, event);
        break;
    // Voice events reach the voice list of the module's container.
    case event_kind::kResetVoice:
        if (container_)
            container_->ResetVoice(event->timestamp, event->inlinePayload);
        break;
    case event_kind::kVoiceActivity:
        if (container_)
            container_->SetVoiceActivity(*event);
        break;
    case event_kind::kReleaseVoice:
        if (container_)
            container_->ReleaseVoice(event->timestamp, event->inlinePayload);
        break;
    case event_kind::kPinValue:
    case event_kind::kStreaming:
    case event_kind::kNotStreaming:
    {
        UPlug* plug = PlugAt(event->pinIndex);
        if (!plug)
            break;
        const int32_t state =
            event->kind == event_kind::kStreaming ? stream_state::kStreaming : stream_state::kSingleValue;
        plug->streamState = static_cast<int8_t>(state);
        InputStateChanged(event->timestamp, plug, state);
        if (event->kind != event_kind::kStreaming)
            plug->streamState = stream_state::kStatic;
        break;
    }
    case event_kind::kPinRamp:
        // Written only now, after a value queued for the same sample was acted on: the line starts
        // from that value.
        ApplyPinValueEvent(event);
        if (UPlug* plug = PlugAt(event->pinIndex))
        {
            plug->streamState = stream_state::kSingleValue;
            InputRamped(event->timestamp, plug, std::max(event->size, 1));
            plug->streamState = stream_state::kStatic;
        }
        break;
    default:
        break;
    }
}

void ug_base::HandleNotification(int32_t code, int32_t value)
{
    if (code == 1 && !std::exchange(noOutputChanged_, false))
        SendChangedOutputs();
}

void ug_base::ApplyStartValues()
{
    for (const TimedEvent* event = EarliestEvent(); event && event->timestamp <= clock;
         event = LaterEvent(event))
    {
        if (event->kind == event_kind::kPinValue)
            ApplyPinValueEvent(event);
    }
}

void ug_base::ApplyPinValueEvent(const TimedEvent* event)
{
    UPlug* plug = PlugAt(event->pinIndex);
    if (!plug || !plug->valuePointer)
        return;
    if (event->kind == event_kind::kPinRamp)
    {
        // Its size is the line's length; the value is a float's bits.
        if (plug->datatype == DT_FLOAT)
            std::memcpy(plug->valuePointer, &event->inlinePayload, sizeof(float));
        return;
    }
    const auto size = static_cast<size_t>(std::max(event->size, 0));
    switch (plug->datatype)
    {
    // A value shorter than its datatype is refused, as below for double, float and int.
    case DT_ENUM:
        if (size >= sizeof(int16_t))
            *static_cast<int16_t*>(plug->valuePointer) = static_cast<int16_t>(smallValueOf(*event));
        break;
    case DT_TEXT:
        static_cast<std::u16string*>(plug->valuePointer)
            ->assign(static_cast<const char16_t*>(event->Data()), size / sizeof(char16_t));
        break;
    case DT_DOUBLE:
        if (size >= sizeof(double))
            std::memcpy(plug->valuePointer, event->Data(), sizeof(double));
        break;
    case DT_BOOL:
        if (size >= 1)
            *static_cast<uint8_t*>(plug->valuePointer) = smallValueOf(*event) != 0 ? 1 : 0;
        break;
    case DT_FLOAT:
    case DT_INT:
        if (size >= 4)
            std::memcpy(plug->valuePointer, event->Data(), 4);
        break;
    case DT_BLOB:
    {
        const auto* bytes = static_cast<const uint8_t*>(event->Data());
        static_cast<Blob*>(plug->valuePointer)->assign(bytes, bytes + size);
        break;
    }
    default:
        break;
    }
}

void ug_base::QueuePinEvent(ug_base* module, int64_t time, int32_t pinIndex, int32_t datatype,
                            const void* data, int32_t size)
{
    // A suspended module keeps only the newest value per plug.
    if ((module->flags & module_flags::kSuspended) && datatype != DT_MIDI)
        module->DropPinEvents(pinIndex);
    const int32_t kind = datatype == DT_MIDI ? event_kind::kMidi : event_kind::kPinValue;
    module->QueueEvent(TimedEvent::WithPayload(time, kind, pinIndex, data, size));
}

void ug_base::QueuePinRampEvent(ug_base* module, int64_t time, int32_t pinIndex, float value, int32_t samples)
{
    if (module->flags & module_flags::kSuspended)
        module->DropPinEvents(pinIndex);
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    module->QueueEvent(new TimedEvent(time, event_kind::kPinRamp, pinIndex, std::max(samples, 1), bits));
}

void ug_base::SendPlugValue(ug_base* module, int64_t time, UPlug* output)
{
    const void* value = output->valuePointer;
    if (!value)
    {
        output->SendValue(time, 0, nullptr);
        return;
    }
    switch (output->datatype)
    {
    case DT_ENUM:
    {
        const int32_t widened = *static_cast<const int16_t*>(value);
        output->SendValue(time, sizeof widened, &widened);
        break;
    }
    case DT_TEXT:
    {
        const auto* text = static_cast<const std::u16string*>(value);
        output->SendValue(time, static_cast<int32_t>(text->size() * sizeof(char16_t)), text->data());
        break;
    }
    case DT_DOUBLE:
        output->SendValue(time, sizeof(double), value);
        break;
    case DT_BOOL:
    {
        const int32_t widened = *static_cast<const uint8_t*>(value);
        output->SendValue(time, sizeof widened, &widened);
        break;
    }
    case DT_FLOAT:
    case DT_INT:
        output->SendValue(time, 4, value);
        break;
    case DT_BLOB:
    {
        const auto* blob = static_cast<const Blob*>(value);
        output->SendValue(time, static_cast<int32_t>(blob->size()), blob->data());
        break;
    }
    default:
        output->SendValue(time, 0, nullptr);
        break;
    }
}

void ug_base::SendChangedOutputs()
{
    for (UPlug* plug : plugs)
    {
        if (plug->direction != DIR_OUT || (plug->flags & plug_flags::kValueChanged) == 0)
            continue;
        if (plug->datatype == DT_VOLTS)
            plug->SendStreamState(clock, stream_state::kSingleValue);
        else
            SendPlugValue(this, clock, plug);
        plug->flags &= static_cast<uint16_t>(~plug_flags::kValueChanged);
    }
}

void ug_base::NoteWhetherOutputsChanged()
{
    noOutputChanged_ =
        std::none_of(plugs.begin(), plugs.end(),
                     [](const UPlug* plug) {
                         return plug->direction == DIR_OUT && (plug->flags & plug_flags::kValueChanged) != 0;
                     });
}

void ug_base::QueueNotification(int32_t code, int32_t value)
{
    for (it_ug_clones it(this); !it.done(); it.next())
        it->QueueEvent(
            new TimedEvent(it->audioMaster->SubBlockEnd(), event_kind::kNotification, code, value));
}

void ug_base::SleepWhenIdle(int32_t blockPosition, int32_t sampleCount)
{
    if (!HasQueuedEvents() && !sleeping)
    {
        audioMaster->SleepModule(this);
        sleeping = true;
    }
}
