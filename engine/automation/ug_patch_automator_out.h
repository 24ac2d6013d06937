#pragma once
// "MIDI Automator Output": the MIDI output of a container's parameters. When a parameter bound to a
// MIDI controller changes, it sends the matching MIDI message (control change, RPN or NRPN,
// system exclusive, pitch bend, pressure, notes) from its "MIDI Out" pin, on the container's MIDI
// channel (channel 1 when that is "all"). Program changes of the patch manager go out as program
// change messages. Created by a container that owns a patch manager, next to its patch automator.
//
// [audio thread, set-up on the building thread]

#include "engine/core/ug_base.h"
#include "engine/voices/i_container_automators.h"

#include <array>
#include <cstdint>
#include <string>

class ug_patch_automator_out : public ug_base, public IMidiAutomatorOutput
{
public:
    ug_patch_automator_out();

    ug_base* CreateInstance() override { return new ug_patch_automator_out(); }
    // "Channel", "Hidden Input", "MIDI Out", "Hidden Output", "Send All On Patch Change"; only
    // "MIDI Out" is read.
    void DescribePins(PinDescriptionList& pins) override;
    // Takes its "MIDI Out" plug, then starts as the base does; it works in calls and sleeps.
    int32_t Start() override;

    // A parameter bound to `controllerId` (class in bits 24-31) took the normalised value
    // `normalized` (0..1). `index` is the key for the per-key classes (0..127), `sysex` the text of a
    // system-exclusive assignment, `lastSent` the parameter's record of the value it last sent, which
    // suppresses repeats. Values a program change brings are sent only when the container's patch
    // automator has "Send All On Patch Change" on. Controller messages are dropped while the module is not
    // started, while "MIDI Out" is unconnected, and when they would go out before the last message sent.
    void SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                             const std::u16string& sysex, bool fromProgramChange, int32_t* lastSent) override;
    // Control change `number` with the 14-bit `value`: its high 7 bits; numbers 6, 99 and 101 are
    // followed by 38, 98 and 100 with the low 7 bits.
    void SendController(int64_t time, int32_t number, int32_t value);
    // A program change on channel 1, at the module's clock.
    void SendProgramChange(int32_t program) override;
    // The channel of every message from now on (negative: channel 1).
    void SetMidiChannel(int16_t midiChannel) override { channel_ = midiChannel; }

    int64_t LastMessageTime() const { return lastMessageTime_; }

private:
    // Wakes the module and sends `bytes` to every input on "MIDI Out" at its clock.
    void SendMidi(const uint8_t* bytes, int32_t length);
    int32_t OutputChannel() const { return channel_ < 0 ? 0 : channel_; }

    UPlug* midiOut_ = nullptr;
    int16_t channelPin_ = 0; // pin members nothing reads
    int32_t hiddenInput_ = 0;
    uint8_t sendAllPin_ = 0;
    int64_t lastMessageTime_ = 0;
    int16_t channel_ = -1;
    std::array<float, 128> pitch_;
    std::array<float, 128> noteOnVelocity_;
    std::array<float, 128> noteOffVelocity_;
    std::array<int8_t, 128> noteSent_;   // per key: the note its note-on sent, -1 none
    int32_t lastSelection_ = 0x7FFFFFFF; // the RPN/NRPN controller id last selected
};
