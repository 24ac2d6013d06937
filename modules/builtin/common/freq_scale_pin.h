#pragma once
// The "Freq Scale" pin that the oscillators and filters share: 0 reads "Pitch" as 1 V per octave
// (5 V = 440 Hz), 1 as 1 V per kHz. [building thread: DescribePins]

#include "engine/core/ug_base.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <cstdint>

inline void addFreqScalePin(PinDescriptionList& pins, int16_t* value, int32_t flags)
{
    ug_base::AddPinDescription(pins, value, u"Freq Scale", DIR_IN, DT_ENUM, u"0",
                               u"1 Volt/Octave, 1 Volt/kHz ", flags,
                               u"Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}
