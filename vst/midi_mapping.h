#pragma once
// IMidiMapping: which parameter a MIDI controller of an event input bus drives.

#include "vst/parameter_changes.h"

namespace vst3
{

using CtrlNumber = int16;

// Controller numbers beyond the 128 MIDI controllers.
enum ControllerNumbers : CtrlNumber
{
    kAfterTouch = 128,
    kPitchBend = 129,
    kCountCtrlNumber = 130,
};

struct IMidiMapping : FUnknown
{
    virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                CtrlNumber midiControllerNumber, ParamID& id) = 0;

    static constexpr Uid iid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

} // namespace vst3
