#pragma once
// "Midi to CV" (`ug_midi_to_cv`): the classic note source. It reads no MIDI itself: the engine puts a
// "TS MIDICVRedirect" in front of its "MIDI In", the container's patch manager turns the notes into
// per-voice host-control values, and each voice's clone turns those ("Voice/Gate", "Voice/Pitch",
// "Voice/Trigger", ...) into its Gate, Pitch, Velocity and Aftertouch outputs, with gate gaps on
// retriggered notes, glide (portamento) and bender slides. On the module built from the patch its
// "Polyphony Mode", "Mono Mode", "Retrigger" and "Mono Note Priority" inputs set the voice-allocation
// override of its container.
//
// Outputs are in signal units (1.0 = 10 V); host-control values arrive in volts and are scaled by
// 0.1, except "Bender", which arrives as -1..1.
//
// [audio thread, except DescribePins, CreateHelperModules and Start on the building thread]

#include "modules/builtin/common/output_ramp.h"
#include "sdk/ramped_value.h"

#include "engine/automation/ug_notesource.h"

#include <cstdint>

class ug_midi_to_cv : public ug_notesource
{
public:
    ug_midi_to_cv();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Puts the "TS MIDICVRedirect" in front of "MIDI In".
    void CreateHelperModules() override;
    // A voice clone leaves "MIDI In" unconnected; "Pitch" announces its start value.
    int32_t Start() override;
    // Ramps still holding write their value for a whole block again; the next note retriggers.
    void Resume() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void ProcessRange(int32_t firstSample, int32_t sampleCount) override;

    // A new pitch while the note sounds (legato or a pitch change from the voice list): glides there
    // when portamento applies.
    virtual void GlideToPitch(float pitch);

private:
    void NoteOn(float velocity, float pitch);
    void NoteOff();
    void UpdateBend(float bender);
    void UpdateHold();
    // The voice-allocation mode the mode inputs ask for; -1 for none.
    int32_t OverrideMode() const;
    void WriteAllocationOverride();
    // Starts the glide toward `target` that the "Portamento Time" input asks for; with no
    // portamento the pitch jumps there.
    void GlideTo(float target);
    // After a glide or bend change: "Pitch" announces what it does now, and the module wakes.
    void AnnouncePitch();
    void QueueGateRise();
    void RenderPitch(int32_t firstSample, int32_t sampleCount);

    static void RaiseGate(ug_base* module, const TimedEvent* event);
    static void LowerGate(ug_base* module, const TimedEvent* event);

    // Pin values.
    int16_t bendRange_ = 2;
    int16_t monoMode_ = 0;
    int16_t retrigger_ = 1;
    int16_t monoNotePriority_ = 3;
    int16_t polyphonyMode_ = -1;
    int16_t portamentoRate_ = 0; // 0 constant time, 1 constant rate
    int16_t autoGlide_ = 0;
    int32_t unusedInt_ = 0; // "Polyphony" and "Polyphony Reserve": the voice list reads them
    float voiceActive_ = 0.0f;
    float voiceGate_ = 0.0f;
    float voiceTrigger_ = 0.0f;
    float velocityKeyOn_ = 0.0f;
    float voicePitch_ = 0.0f;
    float voiceAftertouch_ = 0.0f;
    float bender_ = 0.0f;
    float portamentoEnable_ = 0.0f;
    float holdPedal_ = 0.0f;
    int32_t virtualVoiceId_ = 0;
    float* pitchOut_ = nullptr;

    OutputRamp gate_;
    OutputRamp velocity_;
    OutputRamp aftertouch_;

    // Pitch output: the glide toward the note's pitch plus the bender's slide. Both run on time and
    // land on their targets exactly.
    RampedValue glide_;
    RampedValue bend_;

    bool retriggerNext_ = true;
    bool gateOn_ = false;
    bool triggerJustHandled_ = false;
    bool holdLatched_ = false;
    int64_t gateRiseTime_ = -1;
};
