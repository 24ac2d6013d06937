#pragma once
// The host parameter ids: the one numbering of host parameters that the controller presents and the
// processor decodes. Patch parameters travel under their host tag (the parameter document's
// Index); a fixed band above carries MIDI controllers, channel pressure and pitch bend of MIDI
// channel 1 as host parameters, which the processor turns back into MIDI bytes.

#include "vst/parameter_changes.h"

#include <cstdint>

namespace host_parameter_ids
{

// Ids below kProgram are patch parameters. Ids are compared as signed 32-bit integers.
inline constexpr int32_t kProgram = 9999;                               // only under the VST 2.4 wrapper
inline constexpr int32_t kFirstMidiController = 10000;                  // + c: control change c, 0 to 127
inline constexpr int32_t kMidiControllerCount = 130;                    // 128 controllers, pressure, bend
inline constexpr int32_t kChannelPressure = kFirstMidiController + 128; // 10128
inline constexpr int32_t kPitchBend = kFirstMidiController + 129;       // 10129

// Whether `id` is one of the band that carries MIDI (controllers, pressure, bend).
constexpr bool carriesMidi(vst3::ParamID id)
{
    return static_cast<int32_t>(id) >= kFirstMidiController &&
           static_cast<int32_t>(id) < kFirstMidiController + kMidiControllerCount;
}

// The id that carries control change `controller` (0 to 127) on MIDI channel 1.
constexpr int32_t ofController(int32_t controller)
{
    return kFirstMidiController + controller;
}

} // namespace host_parameter_ids

// What one host parameter value means for the engine.
struct HostParameterAction
{
    enum class Kind
    {
        None,           // the program id, or an id outside the map
        PatchParameter, // patch parameter `index` at the normalised `value`
        Midi,           // the MIDI message midi[0 .. midiSize) on channel 1
    };
    Kind kind = Kind::None;
    int32_t index = 0;
    float value = 0.0f;
    uint8_t midi[3] = {};
    int32_t midiSize = 0;

    // Gives the action normalised value `v` (0 to 1): a patch parameter's `value`; a control change
    // carries v * 127 + 0.5 truncated, the channel pressure likewise, the pitch bend v * 16383 + 0.5
    // truncated and split into two 7-bit bytes, low first. Values outside 0 to 1 are clamped first.
    // The id is decoded once for all the values of its queue. [any thread, no allocation]
    void SetValue(double v);
};

// Decodes host parameter `id` at value 0; `SetValue` gives it each value. [any thread, no allocation]
HostParameterAction decodeHostParameter(vst3::ParamID id);
// Decodes host parameter `id` with normalised value `v`. [any thread, no allocation]
HostParameterAction decodeHostParameter(vst3::ParamID id, double v);
