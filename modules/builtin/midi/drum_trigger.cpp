/*
 * Builds the "Drum Trigger" note source. DescribePins lays out the inputs and each drum's trigger
 * and velocity outputs, binding every output to a buffer in that drum's record. Start ties each
 * record to its plugs through kTriggerPlugs, maps MIDI notes to drums, and announces every output
 * as a single value. A drum event reaching DispatchEvent goes to Trigger, which stores the trigger
 * level and velocity target and selects ProcessRange again. ProcessRange writes each drum whose
 * ramp or hold is still pending, plus the hi-hat decay output while its hold lasts, and switches
 * to SleepWhenIdle once nothing is left.
 */
#include "modules/builtin/midi/drum_trigger.h"

#include "engine/util/float_to_int.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

namespace
{
// Drum order of the records, with their General MIDI notes (the four user drums take theirs from
// the "User Note #" inputs).
enum DrumIndex : int32_t
{
    kKick,
    kSnare,
    kHiHat,
    kCowBell,
    kTom1,
    kTom2,
    kTom3,
    kClap,
    kCrash,
    kTamb,
    kRide,
    // kUser1 is 11, which is also the number of fixed notes, so drums from here on take their note
    // from userNotes_.
    kUser1,
    kUser2,
    kUser3,
    kUser4,
};
constexpr int32_t kFixedNotes[kUser1] = {35, 38, 42, 56, 45, 47, 50, 39, 49, 54, 51};

// Trigger and velocity plugs of each drum, in drum order.
constexpr int32_t kTriggerPlugs[ug_drum_trigger::kDrumCount] = {5,  7,  9,  12, 14, 16, 18, 20,
                                                                22, 24, 26, 28, 30, 36, 38};
// Plug indices follow DescribePins order: kick uses 5 and 6, snare 7 and 8, hi-hat 9 and 10, then
// this decay output at 11, so the cow bell starts at 12. The four User Note inputs take 32 to 35,
// which is why User3 jumps to 36.
constexpr int32_t kHiHatDecayPlug = 11;
// Start truncates this to samples; at 48000 Hz that gives 960.
constexpr float kRetriggerGuardSeconds = 0.02f;
// Velocity 127 gives 1.0 and 64 gives about 0.504.
constexpr float kVelocityScale = 1.0f / 127.0f;
} // namespace

ug_drum_trigger::ug_drum_trigger()
{
    // Other flags are kept; only the polyphonic bit is cleared and legacy voice mutes are added.
    flags = (flags & ~module_flags::kPolyphonic) | module_flags::kLegacyVoiceMutes;
    // Starting on ProcessRange lets the outputs be written from the first block.
    processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
}

ug_base* ug_drum_trigger::CreateInstance()
{
    return new ug_drum_trigger();
}

void ug_drum_trigger::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"MIDI In", DIR_IN, DT_MIDI, u"", u"", 0, u"", nullptr);
    AddPinDescription(pins, &channel, u"Channel", DIR_IN, DT_ENUM, u"-1", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
    AddPinDescription(pins, nullptr, u"Open HH Decay", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Three different MIDI notes can trigger a hi-hat, but each one will vary the 'Hi Hat "
                      u"Decay' output, which you can connect to an envelope module",
                      &unusedDecay_);
    AddPinDescription(pins, nullptr, u"Pedal HH Decay", DIR_IN, DT_VOLTS, u"3.5", u"",
                      PF_NONLINEAR_AUDIO_INPUT, u"", &unusedDecay_);
    AddPinDescription(pins, nullptr, u"Close HH Decay", DIR_IN, DT_VOLTS, u"2.5", u"",
                      PF_NONLINEAR_AUDIO_INPUT, u"", &unusedDecay_);

    // Each drum adds its trigger output and then its "Vel" output, so it takes two consecutive
    // plugs.
    const auto addDrum = [&](int32_t drum, const char16_t* name)
    {
        Drum& record = drums_[static_cast<size_t>(drum)];
        AddPinDescription(pins, nullptr, name, DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &record.triggerBuffer);
        AddPinDescription(pins, nullptr, u"Vel", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"",
                          &record.velocity.buffer);
    };
    addDrum(kKick, u"Kick Trig");
    addDrum(kSnare, u"Snare Trig");
    addDrum(kHiHat, u"Hi Hat Trig");
    AddPinDescription(pins, nullptr, u"Hi Hat Decay", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &hiHatDecay_);
    addDrum(kCowBell, u"Cow Bell Trig");
    addDrum(kTom1, u"Tom1 Trig");
    addDrum(kTom2, u"Tom2 Trig");
    addDrum(kTom3, u"Tom3 Trig");
    addDrum(kClap, u"Clap Trig");
    addDrum(kCrash, u"Crash Trig");
    addDrum(kTamb, u"Tamb Trig");
    addDrum(kRide, u"Ride Trig");
    addDrum(kUser1, u"User1 Trig");
    addDrum(kUser2, u"User2 Trig");
    constexpr const char16_t* kUserNoteNames[4] = {u"User1 Note #", u"User2 Note #", u"User3 Note #",
                                                   u"User4 Note #"};
    constexpr const char16_t* kUserNoteDefaults[4] = {u"62", u"64", u"70", u"37"};
    // The user note inputs sit between User2 and User3, and their defaults match the starting
    // values of userNotes_; only the even ones carry help text.
    for (size_t i = 0; i < userNotes_.size(); ++i)
    {
        AddPinDescription(pins, &userNotes_[i], kUserNoteNames[i], DIR_IN, DT_ENUM, kUserNoteDefaults[i],
                          u"range 0,127", PF_MINIMISED,
                          i % 2 == 0 ? u"Set this to the MIDI note number of the percussion you want to use"
                                     : u"",
                          nullptr);
    }
    addDrum(kUser3, u"User3 Trig");
    addDrum(kUser4, u"User4 Trig");
}

int32_t ug_drum_trigger::Start()
{
    ug_base::Start();
    // Every note starts unmapped before the drums claim theirs.
    drumOfNote_.fill(-1);
    for (int32_t drum = 0; drum < kDrumCount; ++drum)
    {
        Drum& record = drums_[static_cast<size_t>(drum)];
        record.note = drum < kUser1 ? kFixedNotes[drum] : userNotes_[static_cast<size_t>(drum - kUser1)];
        record.trigger = plugs[static_cast<size_t>(kTriggerPlugs[drum])];
        record.velocity.output = plugs[static_cast<size_t>(kTriggerPlugs[drum] + 1)];
        // The velocity ramp starts at zero, marked as arrived with no hold, so ProcessRange skips
        // the drum until it is triggered.
        record.velocity.StartLinearAtZero(audioMaster->BlockSize());
        record.velocity.arrived = true;
        record.velocity.holdCount = 0;
        // A note outside 0 to 127 leaves the drum unreachable through DrumOfNote; when two drums
        // share a note, the later drum in order overwrites the earlier.
        if (record.note >= 0 && record.note < 128)
            drumOfNote_[static_cast<size_t>(record.note)] = static_cast<int8_t>(drum);
        record.trigger->SendStreamState(clock, stream_state::kSingleValue);
        record.velocity.output->SendStreamState(clock, stream_state::kSingleValue);
    }
    plugs[kHiHatDecayPlug]->SendStreamState(clock, stream_state::kSingleValue);
    // The decay output is written as zero for one block after start.
    hiHatDecayHold_ = audioMaster->BlockSize();
    retriggerGuard_ = truncToInt32(audioMaster->SampleRate() * kRetriggerGuardSeconds);
    return 0;
}

int32_t ug_drum_trigger::DrumOfNote(int32_t note) const
{
    // Notes outside 0 to 127 return -1 without reading the table.
    return note >= 0 && note < 128 ? drumOfNote_[static_cast<size_t>(note)] : -1;
}

void ug_drum_trigger::DispatchEvent(const TimedEvent* event)
{
    // The drum index travels in pinIndex and the velocity in size.
    if (event->kind == event_kind::kDrumTrigger)
        Trigger(event->pinIndex, event->size);
    else
        ug_base::DispatchEvent(event);
}

void ug_drum_trigger::Trigger(int32_t drum, int32_t velocity)
{
    // Out-of-range drum indices are ignored.
    if (drum < 0 || drum >= kDrumCount)
        return;
    Drum& record = drums_[static_cast<size_t>(drum)];
    // With a 960-sample guard and a trigger at 1000, a velocity of 0 at 1500 is dropped but one at
    // 2000 is accepted; before the first trigger, lastTrigger is -1, so no guard applies.
    if (velocity == 0 && record.lastTrigger >= 0 && clock - record.lastTrigger < retriggerGuard_)
        return;
    record.lastTrigger = clock;
    record.triggerValue = velocity > 0 ? 1.0f : 0.0f;
    // The velocity is clamped first, so 200 gives 127 and then 1.0; a ramp length of 0 makes the
    // output jump.
    record.velocity.SetTarget(clock, static_cast<float>(std::clamp(velocity, 0, 127)) * kVelocityScale, 0);
    // The new value is held for one block so ProcessRange keeps writing it.
    record.velocity.holdCount = audioMaster->BlockSize();
    record.trigger->SendStreamState(clock, stream_state::kSingleValue);
    processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
}

void ug_drum_trigger::ProcessRange(int32_t firstSample, int32_t sampleCount)
{
    bool active = false;
    for (Drum& record : drums_)
    {
        // Idle drums are skipped, so only pending drums cost work.
        if (record.velocity.arrived && record.velocity.holdCount <= 0)
            continue;
        record.velocity.RenderAndHold(firstSample, sampleCount);
        std::fill_n(record.triggerBuffer + firstSample, sampleCount, record.triggerValue);
        active = true;
    }
    if (hiHatDecayHold_ > 0)
    {
        // The fill stops at the remaining hold, and the hold drops to 0 or below once a block has
        // covered it.
        std::fill_n(hiHatDecay_ + firstSample, std::min(hiHatDecayHold_, sampleCount), 0.0f);
        hiHatDecayHold_ -= sampleCount;
        active = true;
    }
    // Sleeps only when no drum and no decay hold needed writing in this range.
    if (!active)
        processRoutine = &ug_base::SleepWhenIdle;
}
