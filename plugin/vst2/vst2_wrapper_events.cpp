// The host's MIDI and time information: MIDI controller assignments, MIDI and SysEx events as the
// processor's events and parameter changes, and the host's time information as the process context.

#include "plugin/vst2/vst2_wrapper.h"

#include "plugin/vst2/vst2_wrapper_internal.h"

#include <algorithm>

using namespace vst3;
using vst2::VstIntPtr;
using vst2_wrapper_internal::kMidiChannels;

void Vst2Wrapper::readMidiAssignments()
{
    // The table is filled with -1 before anything else, so without a mapping interface every
    // lookup in convertMidi finds no parameter. Its index is (bus * 16 + channel) *
    // kMidiControllers + number.
    midiMap_.assign(static_cast<std::size_t>(kMidiBuses * kMidiChannels * kMidiControllers), -1);
    if (!midiMapping_)
    {
        return;
    }
    // Only event buses the component has and the table can hold are stored. The loop below still
    // asks about bus 0 when there are none, so its assignments can be recorded as ids without
    // entering the table.
    const int32 buses = std::min<int32>(kMidiBuses, component_->getBusCount(kEvent, kInput));
    // Parameters that stand for MIDI controllers are the controller's answer for the first bus; they
    // stay out of the parameter list also when the plug-in takes no MIDI, where nothing can drive
    // them and they would only follow the musician's parameters as a tail of controller numbers.
    for (int32 bus = 0; bus < std::max<int32>(1, buses); ++bus)
    {
        for (int16 channel = 0; channel < kMidiChannels; ++channel)
        {
            for (int16 number = 0; number < kMidiControllers; ++number)
            {
                ParamID id = 0;
                if (midiMapping_->getMidiControllerAssignment(bus, channel, number, id) != kResultOk)
                {
                    continue;
                }
                if (bus < buses)
                {
                    // For example, bus 0, channel 2, controller 7 lands at (0 * 16 + 2) *
                    // kMidiControllers + 7.
                    midiMap_[static_cast<std::size_t>((bus * kMidiChannels + channel) * kMidiControllers +
                                                      number)] = id;
                }
                const auto assigned = static_cast<int32_t>(id);
                // Each id once, however often the assignments are read again.
                if (channel == 0 &&
                    std::find(midiAssignedParameterIds_.begin(), midiAssignedParameterIds_.end(), assigned) ==
                        midiAssignedParameterIds_.end())
                {
                    midiAssignedParameterIds_.push_back(assigned);
                }
            }
        }
    }
}

// The time info is asked for with every field this function can use. The context is rebuilt from
// nothing on each call, so a flag the host dropped does not carry over from the previous block.
void Vst2Wrapper::updateProcessContext()
{
    constexpr int32_t wanted = vst2::kVstNanosValid | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                               vst2::kVstBarsValid | vst2::kVstCyclePosValid | vst2::kVstTimeSigValid |
                               vst2::kVstSmpteValid | vst2::kVstClockValid;
    const auto* time =
        reinterpret_cast<const vst2::VstTimeInfo*>(callHost(vst2::audioMasterGetTime, 0, wanted));
    ProcessContext& c = processContext_;
    c = ProcessContext{};
    c.sampleRate = sampleRate_;
    // Without time info from the host, the context holds only the wrapper's sample rate and no
    // valid flags.
    if (!time)
    {
        return;
    }
    // A host rate of zero or below falls back to the rate the wrapper was given.
    c.sampleRate = time->sampleRate > 0.0 ? time->sampleRate : sampleRate_;
    c.projectTimeSamples = static_cast<TSamples>(time->samplePos);
    if (time->flags & vst2::kVstTransportPlaying)
    {
        c.state |= ProcessContext::kPlaying;
    }
    if (time->flags & vst2::kVstTransportCycleActive)
    {
        c.state |= ProcessContext::kCycleActive;
    }
    if (time->flags & vst2::kVstTransportRecording)
    {
        c.state |= ProcessContext::kRecording;
    }
    // Each VST2 valid flag sets its ProcessContext counterpart, and the field is copied only under
    // that flag. Fields that are not valid keep their zeroed defaults.
    if (time->flags & vst2::kVstNanosValid)
    {
        c.state |= ProcessContext::kSystemTimeValid;
        c.systemTime = static_cast<int64>(time->nanoSeconds);
    }
    if (time->flags & vst2::kVstPpqPosValid)
    {
        c.state |= ProcessContext::kProjectTimeMusicValid;
        c.projectTimeMusic = time->ppqPos;
    }
    if (time->flags & vst2::kVstTempoValid)
    {
        c.state |= ProcessContext::kTempoValid;
        c.tempo = time->tempo;
    }
    if (time->flags & vst2::kVstBarsValid)
    {
        c.state |= ProcessContext::kBarPositionValid;
        c.barPositionMusic = time->barStartPos;
    }
    if (time->flags & vst2::kVstCyclePosValid)
    {
        c.state |= ProcessContext::kCycleValid;
        c.cycleStartMusic = time->cycleStartPos;
        c.cycleEndMusic = time->cycleEndPos;
    }
    if (time->flags & vst2::kVstTimeSigValid)
    {
        c.state |= ProcessContext::kTimeSigValid;
        c.timeSigNumerator = time->timeSigNumerator;
        c.timeSigDenominator = time->timeSigDenominator;
    }
    if (time->flags & vst2::kVstClockValid)
    {
        c.state |= ProcessContext::kClockValid;
        c.samplesToNextClock = time->samplesToNextClock;
    }
}

// Events are only collected here. processBlock hands them to the processor with the next block and
// then clears them. The answer is 0 when there is no event list or no event input bus, and 1
// otherwise.
VstIntPtr Vst2Wrapper::processEvents(const vst2::VstEvents* events)
{
    if (!events || !hasEventInput_)
    {
        return 0;
    }
    for (int32_t i = 0; i < events->numEvents; ++i)
    {
        const vst2::VstEvent* event = events->events[i];
        if (!event)
        {
            continue;
        }
        if (event->type == vst2::kVstMidiType)
        {
            convertMidi(*reinterpret_cast<const vst2::VstMidiEvent*>(event));
        }
        else if (event->type == vst2::kVstSysExType)
        {
            const auto& sysex = *reinterpret_cast<const vst2::VstMidiSysexEvent*>(event);
            if (!sysex.sysexDump || sysex.dumpBytes <= 0)
            {
                continue;
            }
            Event e{};
            // A negative delta is placed at the start of the block.
            e.sampleOffset = std::max<int32_t>(0, sysex.deltaFrames);
            e.type = Event::kDataEvent;
            e.data.type = DataEvent::kMidiSysEx;
            e.data.size = static_cast<uint32>(sysex.dumpBytes);
            // The host's bytes stay valid until the next process call, which reads them.
            e.data.bytes = reinterpret_cast<const uint8*>(sysex.sysexDump);
            inputEvents_->addEvent(e);
        }
    }
    return 1;
}

void Vst2Wrapper::convertMidi(const vst2::VstMidiEvent& midi)
{
    // Both data bytes are masked to 7 bits and the channel is the status's low nibble. For
    // example, 0x93 is a note-on on channel 3.
    const auto status = static_cast<uint8_t>(midi.midiData[0]);
    const auto data1 = static_cast<uint8_t>(midi.midiData[1] & 0x7F);
    const auto data2 = static_cast<uint8_t>(midi.midiData[2] & 0x7F);
    const int16 channel = status & 0x0F;
    const int32 offset = std::max<int32_t>(0, midi.deltaFrames);

    auto controller = [&](int32_t number, double value)
    {
        // The index has no bus term, so only bus 0's assignments are used. An unassigned
        // controller (-1) is dropped.
        const int64_t id = midiMap_[static_cast<std::size_t>(channel * kMidiControllers + number)];
        if (id < 0)
        {
            return;
        }
        int32 index = 0;
        if (IParamValueQueue* queue = inputChanges_->addParameterData(static_cast<ParamID>(id), index))
        {
            queue->addPoint(offset, value, index);
        }
    };

    Event e{};
    e.sampleOffset = offset;
    e.flags = Event::kIsLive;
    switch (status & 0xF0)
    {
    case 0x90:
        if (data2 > 0)
        {
            e.type = Event::kNoteOnEvent;
            // Velocity 100 becomes 100/127, about 0.787. The note carries no note id (-1).
            e.noteOn = {channel, static_cast<int16>(data1), 0.0f, data2 / 127.0f, 0, -1};
            inputEvents_->addEvent(e);
            return;
        }
        [[fallthrough]]; // a note-on of velocity 0 is a note-off
    case 0x80:
        e.type = Event::kNoteOffEvent;
        // A real note-off takes its release velocity from data2. A velocity-0 note-on takes it
        // from the event's noteOffVelocity byte instead.
        e.noteOff = {channel, static_cast<int16>(data1),
                     (status & 0xF0) == 0x80 ? data2 / 127.0f
                                             : static_cast<uint8_t>(midi.noteOffVelocity) / 127.0f,
                     -1, 0.0f};
        inputEvents_->addEvent(e);
        return;
    case 0xA0:
        e.type = Event::kPolyPressureEvent;
        e.polyPressure = {channel, static_cast<int16>(data1), data2 / 127.0f, -1};
        inputEvents_->addEvent(e);
        return;
    case 0xB0:
        // A controller value of 64 becomes 64/127, about 0.504.
        controller(data1, data2 / 127.0);
        return;
    case 0xD0:
        // Channel pressure has a single data byte, so its value comes from data1.
        controller(kAfterTouch, data1 / 127.0);
        return;
    case 0xE0:
        // Pitch bend is 14 bits, with data2 as the high part and data1 as the low part. The centre
        // (0x40, 0x00) gives 8192/16383, about 0.50003.
        controller(kPitchBend, ((data2 << 7) | data1) / 16383.0);
        return;
    // Other statuses, such as program change and system messages, are dropped.
    default:
        return;
    }
}
