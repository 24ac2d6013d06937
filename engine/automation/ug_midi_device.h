#pragma once
// A module with a MIDI input and a MIDI channel filter. It receives every MIDI message through event
// dispatch, drops channel messages of other channels, and hands the rest to ReceiveMidiMessage.
// Base of the MIDI-reading built-in modules and of engine modules (plug-in output, feedback delay,
// patch and MIDI automators), which rely on exactly this filter.

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_midi_device : public ug_base
{
public:
    ug_base* CreateInstance() override { return new ug_midi_device(); }
    // MIDI events go through the channel filter to ReceiveMidiMessage; other kinds to the base.
    void DispatchEvent(const TimedEvent* event) override;
    // "Channel" (enum) and "MIDI In".
    void DescribePins(PinDescriptionList& pins) override;
    // Does its work in event dispatch and sleeps between events: the process routine is
    // SleepWhenIdle. Classes with audio-rate output replace it after calling this.
    int32_t Start() override;

    // A MIDI message that passed the channel filter, at the module's clock. Nothing in the base.
    // [audio thread]
    virtual void ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes) {}
    // Whether anything is connected to "MIDI In", the only road by which a message reaches
    // ReceiveMidiMessage. [building thread]
    bool ReceivesMidi() const;

    int16_t channel = -1; // the "Channel" pin: -1 every channel, 0 to 15 one channel
    int32_t midiIn = 0;   // the "MIDI In" pin's member, not read by the base
};

// The text of every "Channel" pin: the item "1" is channel value 0.
inline constexpr char16_t kMidiChannelList[] = u"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

// The channel a module that sends MIDI adds to a status byte for its "Channel" value: 0 to 15, "All"
// (or any value below) the first channel. A value above 15 (a hand-edited document) is clamped
// rather than carried into the status byte's kind.
constexpr uint8_t statusChannel(int32_t channel)
{
    return static_cast<uint8_t>(channel < 0 ? 0 : channel > 15 ? 15 : channel);
}
