#pragma once
// Offline rendering of audio through a plug-in instance, block by block, as a host's audio
// thread would drive it.

#include "vst/host/audio_data.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"

#include <cstdint>
#include <vector>

namespace host
{

// A normalised parameter value the host sends at one sample of the render.
struct ParameterChange
{
    int64_t sample = 0;
    vst3::ParamID id = 0;
    double value = 0.0;
};

// A MIDI controller the host receives at one sample of the render: `number` 0 to 127 is a control
// change, 128 channel pressure, 129 pitch bend (vst3::ControllerNumbers); `value` is normalised.
struct ControllerChange
{
    int64_t sample = 0;
    vst3::int16 number = 0;
    double value = 0.0;
};

// A note the host plays at one sample of the render, on event input bus 0, channel 1: a note-on
// of `key` (0 to 127) with `velocity` (0 to 1), or its note-off when the velocity is 0.
struct NoteChange
{
    int64_t sample = 0;
    vst3::int16 key = 0;
    double velocity = 0.0;
};

struct RenderSettings
{
    // Host block sizes used in turn (each > 0); the largest is the maximum block size.
    std::vector<int> blockSizes{512};
    std::vector<ParameterChange> changes; // any order; those at or after the end are dropped
    // Any order. As hosts do, each becomes a change of the parameter the controller maps it to
    // (IMidiMapping, event input bus 0, channel 1).
    std::vector<ControllerChange> controllers;
    std::vector<NoteChange> notes; // any order; at one sample they keep their order
    vst3::int32 processMode = vst3::kOffline;
};

// Renders `input` through `instance` at input.sampleRate: sets up processing, activates every bus,
// processes the blocks, then deactivates. Input channels feed the input buses' channels in order
// (missing ones are silent, extra ones unused); the result holds every output bus's channels in
// order, as long as the input. Each parameter change reaches the processor at its sample offset
// within its block and the controller at the start of that block; edits the controller performs
// reach the processor at the start of the next block, and output parameter changes reach the
// controller. The run loop is pumped after every block. Throws std::runtime_error when the plug-in
// refuses the setup, when a MIDI controller or a note is given and the plug-in has no event input,
// or when a MIDI controller maps to no parameter.
AudioData render(PluginInstance& instance, HostContext& context, const AudioData& input,
                 const RenderSettings& settings);

} // namespace host
