#pragma once
// A module that turns notes into control signals and is the polyphonic source of its container.
// It does not read its "MIDI In" pin itself (the base dispatch ignores MIDI events): notes reach the
// derived modules through host-connected voice pins.

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_notesource : public ug_base
{
public:
    // Module flags: polyphonic and polyphonic source; the process routine is ProcessRange.
    ug_notesource();

    ug_base* CreateInstance() override { return new ug_notesource(); }
    // "MIDI In", then "Channel". Derived classes append their pins after these two.
    void DescribePins(PinDescriptionList& pins) override;
    // On the module built from the patch (not a voice clone): a new value of the "Channel" pin calls
    // OnChannelChanged.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The process routine. Nothing in the base.
    virtual void ProcessRange(int32_t firstSample, int32_t sampleCount) {}
    // The "Channel" pin took a value other than the last one seen. Nothing in the base.
    virtual void OnChannelChanged() {}

    int16_t channel = -1;     // the "Channel" pin: -1 every channel, 0 to 15 one channel
    int32_t lastChannel = -1; // the channel OnChannelChanged was last called for
};
