#include "plugin/protocol/host_parameter_ids.h"

#include <algorithm>

namespace
{
// A normalised value as a whole number of `steps`, rounded to nearest. The clamp keeps the
// conversion defined for values outside 0 to 1 (NaN becomes 0).
int32_t scaled(double v, double steps)
{
    const double clamped = v >= 0.0 ? std::min(v, 1.0) : 0.0;
    return static_cast<int32_t>(clamped * steps + 0.5);
}
} // namespace

HostParameterAction decodeHostParameter(vst3::ParamID id, double v)
{
    using namespace host_parameter_ids;
    const auto signedId = static_cast<int32_t>(id);
    HostParameterAction action;
    if (signedId < kProgram)
    {
        action.kind = HostParameterAction::Kind::PatchParameter;
        action.index = signedId;
        action.value = static_cast<float>(v);
        return action;
    }
    if (signedId < kFirstMidiController || signedId >= kFirstMidiController + kMidiControllerCount)
    {
        return action;
    }
    action.kind = HostParameterAction::Kind::Midi;
    if (signedId == kPitchBend)
    {
        const int32_t bend = scaled(v, 16383.0);
        action.midi[0] = 0xE0;
        action.midi[1] = static_cast<uint8_t>(bend & 0x7F);
        action.midi[2] = static_cast<uint8_t>((bend >> 7) & 0x7F);
        action.midiSize = 3;
    }
    else if (signedId == kChannelPressure)
    {
        action.midi[0] = 0xD0;
        action.midi[1] = static_cast<uint8_t>(scaled(v, 127.0) & 0x7F);
        action.midiSize = 2;
    }
    else
    {
        action.midi[0] = 0xB0;
        action.midi[1] = static_cast<uint8_t>(signedId - kFirstMidiController);
        action.midi[2] = static_cast<uint8_t>(scaled(v, 127.0) & 0x7F);
        action.midiSize = 3;
    }
    return action;
}
