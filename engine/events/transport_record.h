#pragma once
// The host transport as the engine reads it: the 88-byte time-information layout of VST 2.4.

#include <cstdint>

struct TransportRecord
{
    double samplePos = 0.0;
    double sampleRate = 0.0;
    double nanoSeconds = 0.0;
    double ppqPos = 0.0;  // quarter-note position
    double tempo = 120.0; // until the host reports one
    double barStartPos = 0.0;
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 0;
    int32_t samplesToNextClock = 0;
    int32_t flags = 0;
};
static_assert(sizeof(TransportRecord) == 88);
