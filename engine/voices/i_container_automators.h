#pragma once
// What a container asks of its hidden automators: the "TS Patch Automator" and the "MIDI Automator
// Output" (engine/automation/) implement these, so the container's patch manager and parameters
// reach them without knowing the automation modules. Declarations only: no link dependency.
//
// [audio thread, set-up on the building thread]

#include <cstdint>
#include <string>

// What a container asks of its "TS Patch Automator".
class IPatchAutomator
{
public:
    // The channel filter (-1 every channel).
    virtual void SetMidiChannel(int32_t midiChannel) = 0;
    // A parameter of the container follows a transport controller: host transport is passed on from
    // now on.
    virtual void EnableTransportForwarding() = 0;

protected:
    ~IPatchAutomator() = default;
};

// What a container asks of its "MIDI Automator Output".
class IMidiAutomatorOutput
{
public:
    // A parameter bound to `controllerId` took the normalised value `normalized` (0..1); see
    // ug_patch_automator_out::SendParameterChange.
    virtual void SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                                     const std::u16string& sysex, bool fromProgramChange,
                                     int32_t* lastSent) = 0;
    // A program change on channel 1, at the module's clock.
    virtual void SendProgramChange(int32_t program) = 0;
    // The channel of every message from now on (negative: channel 1).
    virtual void SetMidiChannel(int16_t midiChannel) = 0;

protected:
    ~IMidiAutomatorOutput() = default;
};
