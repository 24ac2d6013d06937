#pragma once
// Pitch to phase increment for the oscillators (2^32 = one cycle per sample).
// [building thread for the table, any thread for the conversions]

#include "engine/core/ug_base.h"

#include <cstdint>

// The shared table "osc VtoHz" of the module's sample rate: 1058 entries, entry i the frequency of
// i / 48 - 10 volts (440 x 2^(v - 5) Hz), at most 0.55 x the sample rate. Null when it could not be
// made.
const float* attachVoltsToHzTable(ug_base& module);

// 1 V per octave: a pitch sample at or below -1.0 (-10 V) gives 0, a higher one the interpolated
// frequency of `voltsToHz`; the increment is the frequency x `cyclesPerHz` (2^32 / sample rate)
// rounded, at most 2^31 (half the sample rate). Not a number gives 0.
uint32_t octavePitchIncrement(const float* voltsToHz, float pitch, double cyclesPerHz);

// 1 V per kHz: 10000 x the pitch sample in Hz, limited to 0..half the sample rate (not a number
// gives 0), times `cyclesPerHz`, rounded.
uint32_t kilohertzPitchIncrement(float pitch, float sampleRate, double cyclesPerHz);
