#pragma once
// "TS Poly to MonoA": the per-voice companion of "TS Poly to Mono". One copy lives in each voice;
// when its voice becomes active or inactive it sends three MIDI bytes (0xF0, its voice index,
// 1 or 0) on "LastVoice" to the shared "TS Poly to Mono", which outputs the most recently activated
// voice. It processes no audio.
//
// Written against the module SDK (it runs through the SDK module adapter). [audio thread;
// startProcessing on the building thread]

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <cstdint>

class PolyToMonoA : public MpBase2
{
public:
    // Pins 0 "Input" (audio in), 1 "LastVoice" (MIDI out), 2 "VoiceActive" (float in).
    PolyToMonoA();

    // Counts the clones before itself: that count is its voice index.
    int32_t startProcessing() override;
    // A change of "VoiceActive" that changes the voice's state sends it on "LastVoice".
    void onPinsChanged() override;

    uint8_t VoiceIndex() const { return voiceIndex_; }

private:
    void subProcessNothing(int32_t) {}

    AudioInPin input_;
    MidiOutPin lastVoice_;
    MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT> voiceActive_;
    uint8_t voiceIndex_ = 0;
    bool lastStateSent_ = false;
};
