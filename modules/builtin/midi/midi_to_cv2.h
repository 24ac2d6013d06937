#pragma once
// "TS MIDI to CV 2" (`MidiToCv2`): the note source written against the module SDK. Like "Midi to CV"
// it reads no MIDI itself: its description says cloned, so the adapter puts a "TS MIDICVRedirect"
// in front of "MIDI In", and each voice's copy turns the per-voice host-control values into a
// 0.5 ms Trigger pulse, a Gate, a Pitch that glides (portamento) and slides with the bender, a
// Velocity and an Aftertouch (the voice's own aftertouch, or channel pressure until the voice's
// own has been seen).
//
// Host-control values arrive in volts and become signal units (1.0 = 10 V) by the factor 0.1.
//
// [audio thread; startProcessing on the building thread]

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"
#include "sdk/ramped_value.h"
#include "sdk/smart_audio_pin.h"

#include <cstdint>

class MidiToCv2 : public MpBase2
{
public:
    // The 21 pins of the description, ids 0 to 20 in its order.
    MidiToCv2();

    int32_t startProcessing() override;
    void onPinsChanged() override;

private:
    using FloatInPin = MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT>;
    using IntInPin = MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT>;
    using EnumInPin = MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_ENUM>;

    void subProcess(int32_t sampleFrames);
    // "Velocity" and "Aftertouch" take the voice's key-on values at once (a new note).
    void TakeKeyOnValues();
    // The value "Aftertouch" follows: the voice's own aftertouch once it has been seen (or while no
    // channel pressure has), else channel pressure.
    float AftertouchSource() const;
    void SetGateOutput(float value);
    // Glide length of constant-time portamento, in samples.
    float PortamentoSamples() const;
    bool BendMoving() const { return bend_.moving(); }
    bool GlideMoving() const { return glide_.moving(); }

    MidiInPin midiIn_;
    EnumInPin channel_;
    SmartAudioPin trigger_;
    AudioOutPin gate_;
    AudioOutPin pitch_;
    SmartAudioPin velocity_;
    SmartAudioPin aftertouch_;
    FloatInPin voiceActive_;
    FloatInPin voiceGate_;
    FloatInPin voiceTrigger_;
    FloatInPin velocityKeyOn_;
    FloatInPin voicePitch_;
    IntInPin virtualVoiceId_;
    FloatInPin bender_;
    FloatInPin holdPedal_;
    FloatInPin glideStartPitch_;
    IntInPin voiceAllocationMode_;
    FloatInPin portamento_;
    FloatInPin benderRange_;
    FloatInPin voiceAftertouch_;
    FloatInPin channelPressure_;

    float sampleRate_ = 44100.0f;
    RampedValue glide_;
    // The bender's slide, over 1 / bendRate_ samples; no bend value has arrived while `bendSeen_`
    // is false.
    RampedValue bend_;
    float bendRate_ = 0.0f;
    float bendRateFastest_ = 0.0f;
    float bendRateSlowest_ = 0.0f;
    bool bendSeen_ = false;
    float lastVoiceGate_ = 0.0f;
    float gateOutput_ = 0.0f;
    bool voiceAftertouchSeen_ = false;
    bool channelPressureSeen_ = false;
};
