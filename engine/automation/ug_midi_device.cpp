/*
 * MIDI events are filtered by channel before reaching ReceiveMidiMessage, and other event kinds go
 * to ug_base. The module sleeps between events.
 */
#include "engine/automation/ug_midi_device.h"

#include "engine/core/plug.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

void ug_midi_device::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kMidi)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    // Empty events are ignored, which also keeps bytes[0] from being read.
    if (event->size <= 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(event->Data());
    // Messages of up to four bytes on another channel are dropped; system messages (0xF0 and up) and
    // longer ones (system exclusive) always pass.
    const uint8_t status = bytes[0];
    // Example with channel 0: 0x91 (low nibble 1) is dropped, 0x90 passes, 0xF8 passes as a system
    // message, and a five-byte 0x91 message passes by length.
    if (event->size <= 4 && channel != -1 && (status & 0x0F) != channel && (status & 0xF0) != 0xF0)
        return;
    ReceiveMidiMessage(event->size, bytes);
}

void ug_midi_device::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &channel, u"Channel", DIR_IN, DT_ENUM, u"-1", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
    AddPinDescription(pins, &midiIn, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
}

bool ug_midi_device::ReceivesMidi() const
{
    for (const UPlug* plug : plugs)
    {
        // True as soon as any connected MIDI input plug is found.
        if (plug->direction == DIR_IN && plug->datatype == DT_MIDI && !plug->connections.empty())
            return true;
    }
    return false;
}

int32_t ug_midi_device::Start()
{
    // Chosen before the base start; a subclass with audio output replaces it after this returns.
    processRoutine = &ug_base::SleepWhenIdle;
    return ug_base::Start();
}
