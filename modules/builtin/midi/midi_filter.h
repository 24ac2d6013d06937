#pragma once
// "MIDI Filter" (`ug_midi_filter`): passes MIDI from "MIDI In" to "MIDI Out" unchanged when it lies
// inside the chosen channel range; note-on and note-off must also lie inside the note range, a
// note-on (with a velocity) inside the velocity range, and program changes pass only when switched
// on. System messages always pass. Its own pins replace the MIDI module's "Channel", so the base's
// channel filter lets everything through.
//
// [audio thread, except DescribePins on the building thread]

#include "engine/automation/ug_midi_device.h"

#include <cstdint>

class ug_midi_filter : public ug_midi_device
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes) override;

private:
    bool Passes(int32_t byteCount, const uint8_t* bytes) const;

    int16_t channelLo_ = 1; // 1 to 16
    int16_t channelHi_ = 16;
    int16_t noteLo_ = 0;
    int16_t noteHi_ = 127;
    int16_t velocityLo_ = 0;
    int16_t velocityHi_ = 127;
    int16_t programChange_ = 1; // 0 Off, 1 On
};
