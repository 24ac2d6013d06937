#pragma once
// "TS MIDICVRedirect": inserted in front of a module whose first plug is a MIDI input (cloned SDK
// modules). It takes over that module's "MIDI In" and "Channel" connections, passes MIDI on through
// "MIDI Out", and forwards every message that passes its channel filter to its container's patch
// manager, which then handles the notes for the container's voices.
//
// [audio thread, BindPlugById and Start on the building thread]

#include "engine/automation/ug_midi_device.h"
#include "engine/parameters/voice_control_state.h"

#include <cstdint>

class ug_midi_to_cv_redirect : public ug_midi_device, public VoiceControlState
{
public:
    ug_base* CreateInstance() override { return new ug_midi_to_cv_redirect(); }
    // Its pins come from its description: 0 "MIDI In", 1 "Channel" (bound here to the channel
    // filter), 2 "MIDI Out" (private).
    void BindPlugById(int32_t pinId, UPlug* plug) override;
    // Takes the container's tuning from the shell (storing it the first time), leaves notes of a
    // container with its own patch manager to this module, then starts as a MIDI module.
    int32_t Start() override;
    // Forwarded to the container's patch manager, flagged as coming from a redirect.
    void ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes) override;
};
