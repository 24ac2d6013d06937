/*
 * Turns host parameter ids into actions. Ids below the program id become patch parameters, the
 * band from kFirstMidiController becomes channel-1 MIDI messages, and anything else becomes None.
 * decodeHostParameter fixes the kind and the status bytes once, and SetValue then fills in the
 * value, so one decoded action can take many values.
 */
#include "plugin/protocol/host_parameter_ids.h"

#include <algorithm>

namespace
{
constexpr uint8_t kControlChangeStatus = 0xB0;
constexpr uint8_t kChannelPressureStatus = 0xD0;
constexpr uint8_t kPitchBendStatus = 0xE0;

// A normalised value as a whole number of `steps`, rounded to nearest. The clamp keeps the
// conversion defined for values outside 0 to 1 (NaN becomes 0).
int32_t scaled(double v, double steps)
{
    // NaN fails v >= 0.0 and becomes 0; 1.5 clamps to 1.
    const double clamped = v >= 0.0 ? std::min(v, 1.0) : 0.0;
    // Adding 0.5 before truncating rounds to the nearest step: 0.5 * 127 + 0.5 = 64.0 gives 64
    // (0x40).
    return static_cast<int32_t>(clamped * steps + 0.5);
}
} // namespace

void HostParameterAction::SetValue(double v)
{
    switch (kind)
    {
    case Kind::PatchParameter:
        value = static_cast<float>(v);
        break;
    case Kind::Midi:
        if (midi[0] == kPitchBendStatus)
        {
            // At 0.5 this gives 0.5 * 16383 + 0.5 = 8192, whose low 7 bits are 0 and high 7 bits
            // are 64, so the message is E0 00 40.
            const int32_t bend = scaled(v, 16383.0);
            midi[1] = static_cast<uint8_t>(bend & 0x7F);
            midi[2] = static_cast<uint8_t>((bend >> 7) & 0x7F);
        }
        else
        {
            // The last byte carries the value in both cases: byte 2 of a control change and byte 1
            // of channel pressure.
            midi[midiSize - 1] = static_cast<uint8_t>(scaled(v, 127.0) & 0x7F);
        }
        break;
    case Kind::None:
        break;
    }
}

HostParameterAction decodeHostParameter(vst3::ParamID id)
{
    using namespace host_parameter_ids;
    const auto signedId = static_cast<int32_t>(id);
    HostParameterAction action;
    if (signedId < kProgram)
    {
        action.kind = HostParameterAction::Kind::PatchParameter;
        action.index = signedId;
        return action;
    }
    // The program id 9999 and every id from 10130 up stay None.
    if (signedId < kFirstMidiController || signedId >= kFirstMidiController + kMidiControllerCount)
    {
        return action;
    }
    action.kind = HostParameterAction::Kind::Midi;
    if (signedId == kPitchBend)
    {
        action.midi[0] = kPitchBendStatus;
        action.midiSize = 3;
    }
    else if (signedId == kChannelPressure)
    {
        action.midi[0] = kChannelPressureStatus;
        action.midiSize = 2;
    }
    else
    {
        action.midi[0] = kControlChangeStatus;
        // The controller number is the id's offset into the band: id 10064 is control change 64.
        action.midi[1] = static_cast<uint8_t>(signedId - kFirstMidiController);
        action.midiSize = 3;
    }
    return action;
}

HostParameterAction decodeHostParameter(vst3::ParamID id, double v)
{
    HostParameterAction action = decodeHostParameter(id);
    action.SetValue(v);
    return action;
}
