/*
 * Replaces one 7-bit half of a 14-bit register, or scales a register to 0..1.
 */
#include "midi_controller_ids.h"

#include <algorithm>

void setMidi14Lsb(uint16_t& reg, int32_t value)
{
    // The mask keeps bits 7-13 and clears bits 14-15. The value is added without masking.
    reg = static_cast<uint16_t>((reg & 0x3F80) + value);
}

void setMidi14Msb(uint16_t& reg, int32_t value)
{
    reg = static_cast<uint16_t>((reg & 0x7F) + value * 128);
}

void setMidi14Msb(int16_t& reg, int32_t value)
{
    reg = static_cast<int16_t>((reg & 0x7F) + value * 128);
}

float midi14BitToNormalized(int16_t value)
{
    // 16383 scales to just above 1 and is clamped to 1.
    return std::clamp(static_cast<float>(value) * kMidiCcScale, 0.0f, 1.0f);
}
