#pragma once
// Base of panel-control modules ("List Entry", "Slider", "Text Entry", the wave shapers and the
// envelopes). It holds four values that the patch sets and processing does not use, and describes
// the six MIDI pins that "List Entry", "Slider" and "Text Entry" put first:
//   0 "Channel" (enum in), 1 "MIDI In", 2 "MIDI Out", 3 "MIDI Controller ID" (enum in),
//   4 "Ignore Program Change" (bool in), 5 "MIDI NRPN" (enum in).

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_control : public ug_base
{
protected:
    // Appends the six control pins above. [building thread]
    void DescribeControlPins(PinDescriptionList& pins);

    int16_t midiChannel = -1; // read by nothing; one per module, like panelOnlyValue
    int16_t midiControllerId = -1;
    int16_t midiNrpn = 0;
    bool ignoreProgramChange = false;
    // Panel-only pins (appearance, titles, readouts) write here and nothing reads it. One per module,
    // so that engines running on different threads never write the same place.
    int32_t panelOnlyValue = 0;
};
