/*
 * Drives a VST3 plug-in instance through an offline render. renderStream checks the block sizes
 * and 32-bit support, then sets up processing with the largest block. It builds per-bus channel
 * buffers and merges mapped MIDI controllers, explicit parameter changes and notes into lists
 * sorted by sample. Each block reads the source, fills the input lists, processes, writes the
 * sink, passes output parameter values to the controller and pumps the host context. render wraps
 * renderStream with an in-memory source and sink.
 */
#include "vst/host/render.h"

#include "vst/host/memory_audio.h"

#include "vst/host_process_data.h"
#include "vst/midi_mapping.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace host
{
using namespace vst3;

namespace
{
// Channel buffers of every audio bus of one direction, and the bus records that point at them.
struct BusBuffers
{
    std::vector<std::vector<float>> samples;   // one per channel, maximum block size long
    std::vector<std::vector<float*>> pointers; // per bus
    std::vector<AudioBusBuffers> buses;

    // Channels of all buses go into one flat `samples` list in bus order: buses of 2 and 1
    // channels give samples 0-1 for bus 0 and sample 2 for bus 1. The source and sink see that
    // flat order.
    BusBuffers(const std::vector<BusDescription>& descriptions, int maxBlock)
    {
        for (const BusDescription& d : descriptions)
        {
            std::vector<float*> channelPointers;
            for (int32 c = 0; c < d.channelCount; ++c)
            {
                samples.emplace_back(static_cast<std::size_t>(maxBlock), 0.0f);
                // When the outer vector grows it moves the inner vectors, whose heap buffers stay
                // where they are, so this pointer survives later emplace_back calls.
                channelPointers.push_back(samples.back().data());
            }
            pointers.push_back(std::move(channelPointers));
        }
        // Bus records are built only after `pointers` is complete, each pointing at one inner
        // vector's data.
        for (auto& channelPointers : pointers)
        {
            AudioBusBuffers bus{};
            bus.numChannels = static_cast<int32>(channelPointers.size());
            bus.channelBuffers32 = channelPointers.data();
            buses.push_back(bus);
        }
    }
};

// Switches every audio and event bus in both directions by index. The render calls it with 1
// before setActive and with 0 after deactivating.
void setAllBuses(IComponent* component, TBool state)
{
    for (MediaType type : {kAudio, kEvent})
    {
        for (BusDirection dir : {kInput, kOutput})
        {
            const int32 count = component->getBusCount(type, dir);
            for (int32 i = 0; i < count; ++i)
            {
                component->activateBus(type, dir, i, state);
            }
        }
    }
}

// The parameter changes that the MIDI controllers of `settings` stand for.
std::vector<ParameterChange> mappedControllers(PluginInstance& instance, const RenderSettings& settings)
{
    std::vector<ParameterChange> changes;
    // With no controllers given, neither an event input nor a MIDI mapping is required.
    if (settings.controllers.empty())
    {
        return changes;
    }
    if (instance.buses(kEvent, kInput).empty())
    {
        throw std::runtime_error("the plug-in takes no MIDI");
    }
    // A controller without IMidiMapping leaves `mapping` null, and the loop then throws on the
    // first controller.
    auto mapping = Ptr<IMidiMapping>::adopt(queryFace<IMidiMapping>(instance.controller()));
    for (const ControllerChange& c : settings.controllers)
    {
        ParamID id = 0;
        // Every lookup uses event bus 0 and channel index 0.
        if (!mapping || mapping->getMidiControllerAssignment(0, 0, c.number, id) != kResultOk)
        {
            throw std::runtime_error("the plug-in maps MIDI controller " + std::to_string(c.number) +
                                     " to no parameter");
        }
        // Samples are kept as given; renderStream drops those outside the render after merging.
        changes.push_back({c.sample, id, c.value});
    }
    return changes;
}

// The notes of `settings` as note events, by sample; those outside the render are dropped.
std::vector<NoteChange> sortedNotes(PluginInstance& instance, const RenderSettings& settings, int64_t frames)
{
    std::vector<NoteChange> notes = settings.notes;
    // The check comes before dropping, so a plug-in without event input throws even when every
    // note lies outside the render.
    if (!notes.empty() && instance.buses(kEvent, kInput).empty())
    {
        throw std::runtime_error("the plug-in takes no MIDI");
    }
    std::erase_if(notes, [&](const NoteChange& n) { return n.sample < 0 || n.sample >= frames; });
    // A stable sort keeps the given order at one sample, so a note-off and a note-on of the same
    // key at that sample stay as listed.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteChange& a, const NoteChange& b) { return a.sample < b.sample; });
    return notes;
}

// The offset is relative to the block: a note at sample 1030 in the block starting at 1024 gets
// offset 6. A velocity of 0 or less becomes a note-off for the same key.
Event noteEvent(const NoteChange& note, int64_t blockStart)
{
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = static_cast<int32>(note.sample - blockStart);
    if (note.velocity > 0.0)
    {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, note.key, 0.0f, static_cast<float>(note.velocity), 0, -1};
    }
    else
    {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {0, note.key, 0.0f, -1, 0.0f};
    }
    return e;
}

// Builds a playing transport at a fixed 120 bpm in 4/4, in quarter notes. At 48 kHz, position
// 240000 is 5 s, which gives 10 quarters, so the bar starts at floor(2.5) * 4 = 8.
void fillContext(ProcessContext& context, double sampleRate, int64_t position)
{
    constexpr double kTempo = 120.0;
    // Resetting first means each block's context is built whole, with nothing left over from the
    // previous block.
    context = ProcessContext{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid |
                    ProcessContext::kContTimeValid;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = position;
    context.continousTimeSamples = position;
    context.projectTimeMusic = static_cast<double>(position) / sampleRate * kTempo / 60.0;
    context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
    context.tempo = kTempo;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}
} // namespace

AudioData render(PluginInstance& instance, HostContext& context, const AudioData& input,
                 const RenderSettings& settings)
{
    AudioData output;
    output.sampleRate = input.sampleRate;
    MemorySource source(input);
    // The sink is sized to the plug-in's output channel count and the input's length.
    MemorySink sink(output, instance.channelCount(kOutput), input.frames());
    renderStream(instance, context, source, sink, settings);
    return output;
}

void renderStream(PluginInstance& instance, HostContext& context, AudioSource& source, AudioSink& sink,
                  const RenderSettings& settings)
{
    // Block sizes are validated before the plug-in is touched.
    if (settings.blockSizes.empty() ||
        std::any_of(settings.blockSizes.begin(), settings.blockSizes.end(), [](int n) { return n <= 0; }))
    {
        throw std::runtime_error("block sizes must be greater than 0");
    }
    // The largest size goes to setupProcessing and sizes every buffer: {256, 512, 128} gives 512.
    const int maxBlock = *std::max_element(settings.blockSizes.begin(), settings.blockSizes.end());
    const int64_t frames = source.frames();
    IComponent* component = instance.component();
    IAudioProcessor* processor = instance.processor();
    IEditController* controller = instance.controller();

    if (processor->canProcessSampleSize(kSample32) != kResultTrue)
    {
        throw std::runtime_error("the plug-in cannot process 32-bit samples");
    }
    ProcessSetup setup{settings.processMode, kSample32, maxBlock, source.sampleRate()};
    if (processor->setupProcessing(setup) != kResultOk)
    {
        throw std::runtime_error("the plug-in refused the processing setup");
    }

    BusBuffers ins(instance.buses(kAudio, kInput), maxBlock);
    BusBuffers outs(instance.buses(kAudio, kOutput), maxBlock);
    // These flat lists span all buses in bus order, so source channel i feeds the i-th input
    // channel counted across buses.
    std::vector<float*> inChannels;
    std::vector<const float*> outChannels;
    for (auto& channel : ins.samples)
        inChannels.push_back(channel.data());
    for (auto& channel : outs.samples)
        outChannels.push_back(channel.data());

    std::vector<ParameterChange> changes = mappedControllers(instance, settings);
    // Mapped controllers are inserted first, so at an equal sample they stay ahead of explicit
    // changes after the stable sort.
    changes.insert(changes.end(), settings.changes.begin(), settings.changes.end());
    std::erase_if(changes, [&](const ParameterChange& c) { return c.sample < 0 || c.sample >= frames; });
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.sample < b.sample; });
    const std::vector<NoteChange> notes = sortedNotes(instance, settings, frames);
    std::set<ParamID> ids;
    for (const ParameterChange& c : changes)
    {
        ids.insert(c.id);
    }
    // Capacity counts one queue per distinct changed id, plus the controller's parameter count for
    // its edits, plus 16. For example, 3 changes on 2 ids with 10 parameters give 28 queues of 19
    // points.
    const int32 queueCount = static_cast<int32>(ids.size()) + controller->getParameterCount() + 16;
    const int32 pointsPerQueue = static_cast<int32>(changes.size()) + 16;
    auto inChanges = Ptr<ParameterChanges>::adopt(new ParameterChanges(queueCount, pointsPerQueue));
    auto outChanges =
        Ptr<ParameterChanges>::adopt(new ParameterChanges(controller->getParameterCount() + 256, 256));
    auto inEvents = Ptr<EventList>::adopt(new EventList(1024));
    auto outEvents = Ptr<EventList>::adopt(new EventList(1024));
    ProcessContext processContext{};

    // Built once: buffers and list pointers stay fixed, and per block only numSamples, the lists'
    // contents and the context change.
    ProcessData data{};
    data.processMode = settings.processMode;
    data.symbolicSampleSize = kSample32;
    data.numInputs = static_cast<int32>(ins.buses.size());
    data.numOutputs = static_cast<int32>(outs.buses.size());
    data.inputs = ins.buses.empty() ? nullptr : ins.buses.data();
    data.outputs = outs.buses.empty() ? nullptr : outs.buses.data();
    data.inputParameterChanges = inChanges.get();
    data.outputParameterChanges = outChanges.get();
    data.inputEvents = inEvents.get();
    data.outputEvents = outEvents.get();
    data.processContext = &processContext;

    // Buses, then activation, then processing. The loop's end undoes these in reverse order.
    setAllBuses(component, 1);
    component->setActive(1);
    processor->setProcessing(1);

    std::size_t nextChange = 0;
    std::size_t nextNote = 0;
    std::size_t blockIndex = 0;
    // Block sizes cycle by blockIndex: {100, 50} over 260 frames gives blocks of 100, 50, 100 and
    // 10.
    for (int64_t position = 0; position < frames; ++blockIndex)
    {
        const int n = static_cast<int>(std::min<int64_t>(
            settings.blockSizes[blockIndex % settings.blockSizes.size()], frames - position));
        source.read(inChannels.data(), static_cast<int>(inChannels.size()), n);

        // All four lists are cleared so nothing from the previous block is delivered again.
        inChanges->clear();
        outChanges->clear();
        inEvents->clear();
        outEvents->clear();
        int32 index = 0;
        // Edits the controller reported through the handler since the last block reach the
        // processor at offset 0 of this block.
        for (const auto& [id, value] : instance.handler().takeEdits())
        {
            if (IParamValueQueue* queue = inChanges->addParameterData(id, index))
            {
                queue->addPoint(0, value, index);
            }
        }
        // The sorted list lets nextChange only move forward; every change before the block's end
        // is due now.
        for (; nextChange < changes.size() && changes[nextChange].sample < position + n; ++nextChange)
        {
            const ParameterChange& c = changes[nextChange];
            if (IParamValueQueue* queue = inChanges->addParameterData(c.id, index))
            {
                // A change at sample 700 in the block starting at 512 lands at offset 188.
                queue->addPoint(static_cast<int32>(c.sample - position), c.value, index);
            }
            // The controller learns the value at the block's start, before the processor runs.
            controller->setParamNormalized(c.id, c.value);
        }

        for (; nextNote < notes.size() && notes[nextNote].sample < position + n; ++nextNote)
        {
            Event e = noteEvent(notes[nextNote], position);
            inEvents->addEvent(e);
        }

        fillContext(processContext, source.sampleRate(), position);
        data.numSamples = n;
        // Output silence flags are reset before every call so flags set in one block do not carry
        // into the next.
        for (AudioBusBuffers& bus : outs.buses)
        {
            bus.silenceFlags = 0;
        }
        processor->process(data);

        sink.write(outChannels.data(), static_cast<int>(outChannels.size()), n);
        // Only the last point of each output queue reaches the controller: points at 0 and 300
        // pass on the value at 300.
        for (int32 q = 0; q < outChanges->getParameterCount(); ++q)
        {
            IParamValueQueue* queue = outChanges->getParameterData(q);
            int32 offset = 0;
            ParamValue value = 0;
            if (queue && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            {
                controller->setParamNormalized(queue->getParameterId(), value);
            }
        }
        // The host context is pumped once after every block.
        context.pump();
        position += n;
    }

    processor->setProcessing(0);
    component->setActive(0);
    setAllBuses(component, 0);
    // A last pump after teardown.
    context.pump();
}

} // namespace host
