#pragma once
// "TS Voice Mute": sits between a polyphonic module and a shared one it feeds. While its voice is
// active the signal passes unchanged; when the voice becomes inactive it fades out along a half-sine
// curve of 20 ms ("Voice/Active" exactly 0) or 5 ms (negative: the voice was stolen) and then stays
// silent. A voice that becomes active again plays at full level at once. In legacy mode the first
// three samples after activation are silent.
//
// Written against the module SDK (it runs through the SDK module adapter). The fade curves are
// process-wide shared memory per sample rate, filled once by the first voice mute that obtains
// them. [audio thread, startProcessing on the building thread]

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <cstdint>
#include <vector>

class VoiceMute : public MpBase
{
public:
    // Pins 0 "Input1" (audio in), 1 "VoiceActive" (float in), 2 "Output" (audio out),
    // 3 "legacyMode" (bool in).
    VoiceMute();

    // Computes the fade lengths, obtains (and, the first time, fills) the curves and selects the
    // pass-through. Returns 0.
    int32_t startProcessing() override;
    // Acts on a change of "VoiceActive", then announces the output's stream state.
    void onPinsChanged() override;

    // Entry i of a curve of `length`: (sin((i / length - 0.5) pi) + 1) / 2, i = 0 .. length, in float.
    static void FillCurve(float* curve, int32_t length);

    int32_t FastFadeLength() const { return fastFadeLength_; }
    int32_t SlowFadeLength() const { return slowFadeLength_; }

private:
    void subProcessPassThrough(int32_t startPosition, int32_t sampleFrames);
    void subProcessLegacyStart(int32_t startPosition, int32_t sampleFrames);
    void subProcessFadeOut(int32_t startPosition, int32_t sampleFrames);
    void subProcessSilence(int32_t startPosition, int32_t sampleFrames);
    bool PassesInput() const;

    AudioInPin input_;
    MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT> voiceActive_;
    AudioOutPin output_;
    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> legacyMode_;

    int32_t fastFadeLength_ = 0; // samples of 5 ms
    int32_t slowFadeLength_ = 0; // samples of 20 ms
    const float* fastCurve_ = nullptr;
    const float* slowCurve_ = nullptr;
    int32_t fadePosition_ = 0;     // samples of the fade still to play
    const float* curve_ = nullptr; // the running fade's curve
    int32_t legacyCount_ = 0;
    bool lastActive_ = false;
    std::vector<float> ownCurves_; // only when the host shares no memory
};
