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

// Where a streaming render takes its input, a block at a time.
class AudioSource
{
public:
    virtual ~AudioSource() = default;
    virtual double sampleRate() const = 0;
    // The number of frames the source gives in all.
    virtual int64_t frames() const = 0;
    // Fills the next `n` frames of the first `count` channels into channels[0..count-1]; channels the
    // source does not have are silent. Throws std::runtime_error when the input cannot be read.
    virtual void read(float* const* channels, int count, int n) = 0;
    // The next `n` frames of the first `count` channels interleaved into frames[f * count + c], as
    // files hold them, so that a reader of many channels touches each sample once. False, having
    // read nothing, when the source does not read them so (the caller then reads channel by channel).
    virtual bool readFrames(float* frames, int count, int n) { return false; }
};

// Where a streaming render puts its output, a block at a time.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    // The next `n` frames of `count` channels. Throws std::runtime_error when they cannot be kept.
    virtual void write(const float* const* channels, int count, int n) = 0;
    // The next `n` frames of `count` channels interleaved as frames[f * count + c]. False, having
    // kept nothing, when the sink does not take them so (the caller then writes channel by channel).
    // Throws as write.
    virtual bool writeFrames(const float* frames, int count, int n) { return false; }
};

// Renders what `source` gives through `instance` at the source's rate into `sink`, block by block,
// holding no more than one block of audio: as render below, with the run loop pumped after a
// block only when one of its timers or handlers is due.
void renderStream(PluginInstance& instance, HostContext& context, AudioSource& source, AudioSink& sink,
                  const RenderSettings& settings);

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
