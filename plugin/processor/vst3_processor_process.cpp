// The process call: host parameters, events, transport and audio into the engine for one block,
// the patch's MIDI output back out as output parameter changes.

#include "plugin/processor/vst3_processor.h"

#include "engine/master/ts_audio_master.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "plugin/processor/host_channels.h"
#include "plugin/processor/host_event_midi.h"
#include "plugin/processor/host_transport.h"
#include "plugin/processor/midi_out_changes.h"
#include "plugin/processor/parameter_queue_curve.h"
#include "plugin/processor/parameter_queue_points.h"
#include "plugin/protocol/host_parameter_ids.h"

#include <algorithm>

using namespace vst3;

// The engine keeps room for the points of every MIDI control the host parameter ids carry.
static_assert(host_parameter_ids::kMidiControllerCount == TsAudioMaster::kHostMidiControls);

namespace
{
void silenceOutputs(ProcessData& data)
{
    for (int32 bus = 0; data.outputs && bus < data.numOutputs; ++bus)
    {
        AudioBusBuffers& buffers = data.outputs[bus];
        for (int32 c = 0; buffers.channelBuffers32 && c < buffers.numChannels; ++c)
        {
            if (buffers.channelBuffers32[c] && data.numSamples > 0)
                std::fill_n(buffers.channelBuffers32[c], data.numSamples, 0.0f);
        }
    }
}
} // namespace

tresult ADelayProcessor::process(ProcessData& data)
{
    const SynthRuntime::Block block(runtime_, data.numSamples > 0);
    TsAudioMaster* master = block.Master();
    if (!master)
    {
        // No engine, or a host thread holds it (processing seemed stopped): a silent block.
        silenceOutputs(data);
        return kResultOk;
    }

    if (data.inputParameterChanges)
    {
        QueueParameterChanges(*master, *data.inputParameterChanges, data.numSamples);
    }
    if (data.numSamples <= 0)
    {
        return kResultOk;
    }
    if (data.inputEvents)
    {
        QueueEvents(*master, *data.inputEvents, data.numSamples);
    }
    if (data.processContext && runtime_.TransportWanted())
    {
        updateTransport(transport_, *data.processContext, processSetup().sampleRate);
        master->UpdateTransport(transport_);
    }

    const int32_t inputCount =
        gatherHostChannels(data.inputs, data.numInputs, inputBusWidths_, inputChannels_);
    const int32_t outputCount =
        gatherHostChannels(data.outputs, data.numOutputs, outputBusWidths_, outputChannels_);
    const int64_t blockStart = master->SampleClock();
    master->SetOfflineProcessing(data.processMode == kOffline);
    master->ProcessEnteredBlock(data.numSamples, inputChannels_.data(), outputChannels_.data(), inputCount,
                                outputCount, 1, 1, 0);

    if (MidiOutRing* ring = master->PluginOutputMidiRing())
    {
        midiOutToParameterChanges(*ring, blockStart, data.numSamples, data.outputParameterChanges);
    }
    return kResultOk;
}

void ADelayProcessor::QueueParameterChanges(TsAudioMaster& master, IParameterChanges& changes,
                                            int32 numSamples)
{
    // A host has one queue for each parameter it changes; no more are read than there are ids that
    // mean something, and the points of a queue whose id means nothing are not read at all.
    const int32 count = std::min(changes.getParameterCount(), host_parameter_ids::kPitchBend + 1);
    if (count <= 0)
    {
        // The block's set-up below is paid only where a host sends a queue.
        master.FlushHostMidiControls();
        return;
    }
    const ParameterQueueCurve::Cells cells(numSamples, master.SampleClock());
    const bool wantsMidi = master.WantsMidiInput();
    const IDspPatchManager* manager = master.TopPatchManager();
    for (int32 i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = changes.getParameterData(i);
        if (!queue)
        {
            continue;
        }
        const ParamID id = queue->getParameterId();
        // A MIDI control's points become MIDI on "VST Input"'s MIDI output: where nothing in the
        // patch takes it, they would reach no module, and are not read (a host may send a queue for
        // each of them every block).
        if (!wantsMidi && host_parameter_ids::carriesMidi(id))
        {
            continue;
        }
        HostParameterAction action = decodeHostParameter(id);
        if (action.kind == HostParameterAction::Kind::None)
        {
            continue;
        }
        float start = 0.0f;
        const dsp_patch_parameter_base* parameter =
            action.kind == HostParameterAction::Kind::PatchParameter && manager != nullptr
                ? manager->HostIndexParameter(action.index)
                : nullptr;
        if (parameter != nullptr && parameter->ContinuousHostPosition(start))
        {
            ParameterQueueCurve::PassLines(
                *queue, cells, start,
                [&master, index = action.index](int32 at, ParamValue to, int32 samples)
                { master.QueueHostRamp(at, index, static_cast<float>(to), samples); });
            continue;
        }
        ParameterQueuePoints points(*queue, numSamples);
        if (action.kind == HostParameterAction::Kind::PatchParameter)
        {
            passHostPoints(points, parameter,
                           [&master, index = action.index](int32 at, float to)
                           { master.QueueHostParameter(at, index, to); });
            continue;
        }
        int32 offset = 0;
        ParamValue value = 0.0;
        while (points.Next(offset, value))
        {
            action.SetValue(value);
            master.QueueHostMidiControl(offset, action.midi, action.midiSize);
        }
    }
    master.FlushHostMidiControls();
}

void ADelayProcessor::QueueEvents(TsAudioMaster& master, IEventList& events, int32 numSamples)
{
    // Whatever count a host claims, a block reads no more events than its length and the room the
    // engine keeps for a host's MIDI controls allow.
    constexpr int64 kControlEvents =
        int64{TsAudioMaster::kHostPointsPerParameter} * TsAudioMaster::kHostMidiControls;
    const int32 count = static_cast<int32>(
        std::min<int64>(events.getEventCount(), kControlEvents + 2 * int64{std::max(numSamples, 0)}));
    for (int32 i = 0; i < count; ++i)
    {
        Event event{};
        if (events.getEvent(i, event) != kResultOk)
        {
            return;
        }
        HostEventMidi midi;
        hostEventToMidi(event, midi);
        if (midi.bytes)
        {
            master.QueueHostMidi(offsetInsideBlock(event.sampleOffset, numSamples), midi.bytes, midi.size);
        }
    }
}
