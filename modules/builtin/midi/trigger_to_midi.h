#pragma once
// "Trigger to MIDI" (`ug_cv_midi`): a gate that rises above 0 V sends a note-on of the note its
// "Pitch" input gives (1 V per octave, 5 V = note 69; or 1 V per kHz) with the velocity of its
// "Velocity" input; the gate falling to 0 V or below sends the note-off of that note. A streaming
// gate is scanned sample by sample and each message is stamped at its crossing.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_cv_midi : public ug_base
{
public:
    ug_cv_midi();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The note a pitch sample (1.0 = 10 V) gives in the scale of "Freq Scale": 0 to 127, 0 for
    // a pitch that names no note.
    static int32_t NoteOfPitch(float pitchSample, bool voltsPerKhz);

private:
    void ScanGate(int32_t blockPosition, int32_t sampleCount);
    // The gate's sample at block position `position` (time `time`): a crossing sends its message.
    void FollowGate(float gate, int32_t position, int64_t time);
    void Send(uint8_t status, int32_t data1, int32_t data2, int64_t time);

    float* gateIn_ = nullptr;
    float* pitchIn_ = nullptr;
    float* velocityIn_ = nullptr;
    int16_t channel_ = 0;
    int16_t frequencyScale_ = 0; // 0 volts per octave, 1 volts per kHz
    bool gateHigh_ = false;
    int32_t lastNote_ = 0;
};
