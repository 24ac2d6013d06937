/*
 * Turns a gate, pitch and velocity voltage into MIDI note-on and note-off messages on "MIDI Out".
 * The module sleeps until the gate plug changes state. A streaming gate switches processing to
 * ScanGate, which hands each sample to FollowGate. A gate that stops streaming is read once at the
 * clock's block position, and then the module sleeps again. FollowGate keeps gateHigh_ and
 * lastNote_ between calls, so each note-off names the note its note-on sent, even if the pitch has
 * moved since.
 */
#include "modules/builtin/midi/trigger_to_midi.h"

#include "engine/util/float_to_int.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>

namespace
{
// Plug indices follow the order of DescribePins: Gate is first and MIDI Out fifth.
constexpr int32_t kGatePlug = 0;
constexpr int32_t kMidiOutPlug = 4;
constexpr int32_t kNoteOffVelocity = 64;
} // namespace

ug_cv_midi::ug_cv_midi()
{
    processRoutine = &ug_base::SleepWhenIdle;
}

ug_base* ug_cv_midi::CreateInstance()
{
    return new ug_cv_midi();
}

void ug_cv_midi::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Gate", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Triggers the Note on message", &gateIn_);
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Sets the note pitch", &pitchIn_);
    AddPinDescription(pins, nullptr, u"Velocity", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Sets the note velocity", &velocityIn_);
    AddPinDescription(pins, &channel_, u"Channel", DIR_IN, DT_ENUM, u"0", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0, u"", nullptr);
    AddPinDescription(pins, &frequencyScale_, u"Freq Scale", DIR_IN, DT_ENUM, u"0",
                      u"1 Volt/Octave, 1 Volt/kHz ", PF_MINIMISED,
                      u"Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

void ug_cv_midi::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t state)
{
    // Only the gate sends messages; pitch and velocity are read just at its crossings.
    if (input->index != kGatePlug)
        return;
    if (state == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_cv_midi::ScanGate);
        return;
    }
    // The final static value is still checked, so a step that ends a stream sends its crossing.
    const int32_t position = BlockPositionOfClock();
    FollowGate(gateIn_[position], position, clock);
    processRoutine = &ug_base::SleepWhenIdle;
}

void ug_cv_midi::ScanGate(int32_t blockPosition, int32_t sampleCount)
{
    for (int32_t i = 0; i < sampleCount; ++i)
        FollowGate(gateIn_[blockPosition + i], blockPosition + i, clock + i);
}

void ug_cv_midi::FollowGate(float gate, int32_t position, int64_t time)
{
    const bool high = gate > 0.0f;
    // Repeated samples on the same side of 0 V send nothing.
    if (high == gateHigh_)
        return;
    gateHigh_ = high;
    const uint8_t channel = statusChannel(channel_);
    if (high)
    {
        // A sample of 0.5 (5 V) gives 63.5, truncated to 63. Results below 2 become 1, so a
        // note-on never carries velocity 0.
        int32_t velocity = std::min(truncToInt32(velocityIn_[position] * 127.0f), 127);
        if (velocity < 2)
            velocity = 1;
        lastNote_ = NoteOfPitch(pitchIn_[position], frequencyScale_ != 0);
        Send(0x90 + channel, lastNote_, velocity, time);
    }
    else
    {
        Send(0x80 + channel, lastNote_, kNoteOffVelocity, time);
    }
}

int32_t ug_cv_midi::NoteOfPitch(float pitchSample, bool voltsPerKhz)
{
    const float volts = pitchSample * 10.0f;
    // In volts per octave a sample of 0.5 gives 69.5, truncated to note 69; the added 0.5 rounds
    // to the nearest note. In volts per kHz, 0.044 gives 440 Hz, also note 69.
    const float note =
        voltsPerKhz ? 12.0f * std::log2(volts * 1000.0f / 440.0f) + 69.0f : (volts - 5.0f) * 12.0f + 69.5f;
    // Clamped before the conversion: a pitch of 0 V or below in volts per kHz gives minus infinity or
    // not-a-number, and both give note 0.
    if (!(note >= 0.0f))
        return 0;
    // The cap at 127 keeps the note within a MIDI data byte.
    return truncToInt32(std::min(note, 127.0f));
}

void ug_cv_midi::Send(uint8_t status, int32_t data1, int32_t data2, int64_t time)
{
    const uint8_t message[3] = {status, static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)};
    plugs[kMidiOutPlug]->SendValue(time, 3, message);
}
