#pragma once
// "MIDI Automator": a registered module with the pins of a container's MIDI automation (channel,
// MIDI in and out, the hidden output that places it in the running order, "Send All On Patch
// Change"). It starts and filters MIDI as every MIDI module does, and does nothing with what it
// receives. [audio thread, set-up on the building thread]

#include "engine/automation/ug_midi_device.h"

class ug_midi_automator : public ug_midi_device
{
public:
    ug_midi_automator();

    ug_base* CreateInstance() override { return new ug_midi_automator(); }
    void DescribePins(PinDescriptionList& pins) override;

private:
    int32_t midiOut_ = 0;
    int32_t hiddenOutput_ = 0;
    uint8_t sendAllOnPatchChange_ = 0;
};
