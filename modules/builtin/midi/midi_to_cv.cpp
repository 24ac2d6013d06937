/*
 * Turns one voice's host-control values into Gate, Pitch, Velocity and Aftertouch signals.
 * InputStateChanged sends each changed input to NoteOn, NoteOff, GlideToPitch, UpdateBend or
 * UpdateHold. Those set targets on the three OutputRamps and on the glide_ and bend_ ramped
 * values, queue timed RaiseGate and LowerGate callbacks, and switch processRoutine to
 * ProcessRange. ProcessRange draws Pitch as glide plus bend and renders the ramps until every one
 * holds and no pitch samples are left, then drops back to SleepWhenIdle. Pitch's stream state
 * (single value, streaming, static) is announced whenever either pitch movement starts or stops.
 * On the instance built from the patch, the mode inputs write the container's allocation override.
 */
#include "modules/builtin/midi/midi_to_cv.h"

#include "engine/util/float_to_int.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <cmath>

namespace
{
// Plug indexes (every pin has a plug).
enum Plug : int16_t
{
    // Each value is the plug's place in pin order: two indexes come before "Bend Range", then the
    // pins follow in the order DescribePins adds them, so adding or reordering a pin there shifts
    // every later value here.
    kMidiIn = 0,
    kBendRange = 2,
    kGate = 3,
    kPitch = 4,
    kVelocity = 5,
    kAftertouch = 6,
    kMonoMode = 7,
    kRetrigger = 8,
    kPortamentoTime = 9,
    kMonoNotePriority = 10,
    kPolyphonyMode = 13,
    kVoiceActive = 14,
    kVoiceGate = 18,
    kVoiceTrigger = 19,
    kVoiceVelocityKeyOn = 20,
    kVoicePitch = 21,
    kVoiceAftertouch = 22,
    kBender = 24,
    kHoldPedal = 26,
};

constexpr int32_t kVoicePin = PF_POLYPHONIC | PF_HOST_CONNECT | PF_PRIVATE; // 0x600100
constexpr int32_t kSharedHostPin = PF_HOST_CONNECT | PF_PRIVATE;            // 0x200100
constexpr int32_t kMonoFlags = PF_IGNORE_PATCH_CHANGE;
// Cloned per voice, with voice mutes (the "cloned" of module descriptions).
constexpr int32_t kClonedPerVoice = 0x4100000;

// The note-on comes first, then the gate rises this many samples later: a retriggered note shows the
// gate low for this long. A note-off lowers the gate after the same gap.
constexpr int64_t kGateGap = 3;
constexpr float kHoldPedalDown = 5.0f; // volts
constexpr float kHostToSignal = 0.1f;  // volts to signal units
// A bender step slides over 1/60 s.
constexpr float kBendSlidesPerSecond = 60.0f;
// A portamento time below 10 µs gives a jump rather than a glide.
constexpr float kNoGlideBelowSeconds = 1e-5f;
// Constant rate: one volt (0.1 in signal units) per portamento time.
constexpr float kConstantRateStep = 0.1f;

} // namespace

ug_midi_to_cv::ug_midi_to_cv()
{
    // Polyphonic source (0x24 from the note source), cloned per voice (0x4100000), note source (0x400).
    flags |= kClonedPerVoice | module_flags::kLegacyVoiceMutes;
    // Each ramp's curve and length set how it moves; aftertouch_.length is the length the
    // Voice/Aftertouch input passes to SetTarget, while note-on passes its velocity lengths
    // directly.
    gate_.curveKind = OutputRamp::kJump;
    gate_.length = 4;
    velocity_.curveKind = OutputRamp::kCubic;
    velocity_.length = 8;
    aftertouch_.curveKind = OutputRamp::kLinear;
    aftertouch_.length = 4;
    glide_.jumpTo(0.5f); // 5 V
}

ug_base* ug_midi_to_cv::CreateInstance()
{
    return new ug_midi_to_cv();
}

void ug_midi_to_cv::DescribePins(PinDescriptionList& pins)
{
    // The base pins come first, which the Plug enum indexes depend on.
    ug_notesource::DescribePins(pins);
    AddPinDescription(pins, &bendRange_, u"Bend Range", DIR_IN, DT_ENUM, u"2", u"range 0,12", 0,
                      u"Maximum MIDI bender range in semitones", nullptr);
    AddPinDescription(pins, nullptr, u"Gate", DIR_OUT, DT_VOLTS, u"0", u"", 0,
                      u"Use this to control an envelope (ADSR)", &gate_.buffer);
    AddPinDescription(pins, nullptr, u"Pitch", DIR_OUT, DT_VOLTS, u"0", u"", 0,
                      u"Use this to control an Oscillator or Filter Pitch", &pitchOut_);
    AddPinDescription(pins, nullptr, u"Velocity", DIR_OUT, DT_VOLTS, u"0", u"", 0,
                      u"Provides MIDI velocity level (How fast you hit the key)", &velocity_.buffer);
    AddPinDescription(pins, nullptr, u"Aftertouch", DIR_OUT, DT_VOLTS, u"0", u"", 0,
                      u"Provides MIDI Aftertouch level", &aftertouch_.buffer);
    AddPinDescription(pins, &monoMode_, u"Mono Mode", DIR_IN, DT_ENUM, u"0", u"On=1,Off=0", kMonoFlags,
                      u"Limit sound to one voice. Enables the Retrigger option", nullptr);
    AddPinDescription(pins, &retrigger_, u"Retrigger", DIR_IN, DT_ENUM, u"1", u"On=1,Off=0", kMonoFlags,
                      u"Retrigger Envelopes when playing legato (you hit a note before releasing previous). "
                      u"Used with Mono Mode.",
                      nullptr);
    AddPinDescription(pins, nullptr, u"Portamento Time", DIR_IN, DT_VOLTS, u"0", u"",
                      PF_LINEAR_INPUT | PF_IGNORE_PATCH_CHANGE,
                      u"Time for pitch to slide to a new note (When you play legato)", nullptr);
    AddPinDescription(pins, &monoNotePriority_, u"Mono Note Priority", DIR_IN, DT_ENUM, u"3",
                      u"Off,Low,High,Last", kMonoFlags, u"", nullptr);
    // Both polyphony pins bind the same field, so it holds whichever value arrived last; nothing
    // in this module reads it.
    AddPinDescription(pins, &unusedInt_, u"Polyphony", DIR_IN, DT_INT, u"6", u"",
                      PF_NO_AUTOMATION | PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &unusedInt_, u"Polyphony Reserve", DIR_IN, DT_INT, u"3", u"",
                      PF_NO_AUTOMATION | PF_PRIVATE, u"", nullptr);
    // -1 makes OverrideMode give -1, and NoteOn then takes the container's effective mode instead.
    AddPinDescription(pins, &polyphonyMode_, u"Polyphony Mode", DIR_IN, DT_ENUM, u"-1",
                      u"Overriden =-1,Soft Steal, Hard Steal, Overlap", PF_NO_AUTOMATION, u"", nullptr);
    AddPinDescription(pins, &voiceActive_, u"Voice/Active", DIR_IN, DT_FLOAT, u"", u"", kVoicePin, u"",
                      nullptr);
    AddPinDescription(pins, &portamentoRate_, u"Portamento Rate", DIR_IN, DT_ENUM, u"0",
                      u"Constant Time,Constant Rate", 0, u"", nullptr);
    AddPinDescription(pins, &autoGlide_, u"Auto Glide", DIR_IN, DT_ENUM, u"0", u"Off,On", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"0", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &voiceGate_, u"Voice/Gate", DIR_IN, DT_FLOAT, u"", u"", kVoicePin, u"", nullptr);
    AddPinDescription(pins, &voiceTrigger_, u"Voice/Trigger", DIR_IN, DT_FLOAT, u"", u"", kVoicePin, u"",
                      nullptr);
    AddPinDescription(pins, &velocityKeyOn_, u"Voice/VelocityKeyOn", DIR_IN, DT_FLOAT, u"", u"", kVoicePin,
                      u"", nullptr);
    AddPinDescription(pins, &voicePitch_, u"Voice/Pitch", DIR_IN, DT_FLOAT, u"", u"", kVoicePin, u"",
                      nullptr);
    AddPinDescription(pins, &voiceAftertouch_, u"Voice/Aftertouch", DIR_IN, DT_FLOAT, u"", u"", kVoicePin,
                      u"", nullptr);
    AddPinDescription(pins, &virtualVoiceId_, u"Voice/VirtualVoiceId", DIR_IN, DT_INT, u"", u"", kVoicePin,
                      u"", nullptr);
    AddPinDescription(pins, &bender_, u"Bender", DIR_IN, DT_FLOAT, u"", u"", kSharedHostPin, u"", nullptr);
    AddPinDescription(pins, &portamentoEnable_, u"Voice/PortamentoEnable", DIR_IN, DT_FLOAT, u"", u"",
                      kVoicePin, u"", nullptr);
    AddPinDescription(pins, &holdPedal_, u"HoldPedal", DIR_IN, DT_FLOAT, u"", u"", kSharedHostPin, u"",
                      nullptr);
}

void ug_midi_to_cv::CreateHelperModules()
{
    InsertMidiCvRedirect();
}

int32_t ug_midi_to_cv::Start()
{
    ug_base::Start();
    // Only the module built from the patch keeps "MIDI In" connected.
    if (OriginalInstance() != this)
    {
        if (UPlug* midiIn = PlugAt(kMidiIn))
            midiIn->DisconnectAll();
    }
    const int32_t blockSize = audioMaster->BlockSize();
    // Each ramp is bound to its output plug, reset to 0 and given a hold of one block, the same
    // hold Resume restarts.
    for (auto [ramp, plug] : {std::pair{&gate_, kGate}, {&velocity_, kVelocity}, {&aftertouch_, kAftertouch}})
    {
        ramp->output = plugs[plug];
        ramp->holdCount = blockSize;
        ramp->current = ramp->target = ramp->running = 0.0f;
        ramp->firstDifference = ramp->secondDifference = ramp->thirdDifference = 0.0f;
        ramp->arrived = false;
    }
    RefreshBlockSize();
    // Pitch starts as a single value: neither glide_ nor bend_ is moving yet.
    plugs[kPitch]->SendStreamState(clock, stream_state::kSingleValue);
    return 0;
}

void ug_midi_to_cv::Resume()
{
    ug_base::Resume();
    const int32_t blockSize = audioMaster->BlockSize();
    for (OutputRamp* ramp : {&gate_, &velocity_, &aftertouch_})
        ramp->RestartHold(blockSize);
    // The first note after a resume is a retrigger: its gate drops to 0 and its velocity jumps.
    retriggerNext_ = true;
}

void ug_midi_to_cv::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    switch (input->index)
    {
    case kVoiceActive:
        // A change of voice activity makes the next note a retrigger, and the hold is checked
        // again because holding requires Voice/Active to be exactly 1.
        retriggerNext_ = true;
        UpdateHold();
        break;
    case kBendRange:
    case kBender:
        UpdateBend(bender_);
        break;
    case kVoiceTrigger:
        // A trigger starts a note only while the voice gate is up, and it flags the Voice/Pitch
        // update that follows as already handled by NoteOn.
        if (voiceGate_ > 0.0f)
        {
            NoteOn(velocityKeyOn_ * kHostToSignal, voicePitch_ * kHostToSignal);
            triggerJustHandled_ = true;
        }
        break;
    case kVoicePitch:
        // Any pitch update clears the flag, so only the first update after a trigger is skipped.
        if (!triggerJustHandled_)
            GlideToPitch(voicePitch_ * kHostToSignal);
        triggerJustHandled_ = false;
        break;
    case kVoiceGate:
        // A gate release is ignored while the hold pedal latches the note; UpdateHold sends the
        // NoteOff when the pedal comes up.
        if (voiceGate_ <= 0.0f && !holdLatched_)
            NoteOff();
        break;
    case kHoldPedal:
        UpdateHold();
        break;
    case kVoiceAftertouch:
        // Aftertouch slides over aftertouch_.length (4) samples, and the module wakes to render
        // it.
        aftertouch_.SetTarget(clock, voiceAftertouch_ * kHostToSignal, aftertouch_.length);
        processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
        break;
    // Every input the override is made of writes it (the voice list's own rule); only the module
    // built from the patch speaks for the container.
    case kPolyphonyMode:
    case kMonoMode:
    case kRetrigger:
    case kMonoNotePriority:
        if (OriginalInstance() == this)
            WriteAllocationOverride();
        break;
    default:
        break;
    }
    // The base handler runs after this module's own handling of every input.
    ug_notesource::InputStateChanged(time, input, state);
}

int32_t ug_midi_to_cv::OverrideMode() const
{
    // With mono mode off, or Polyphony Mode at -1, the Polyphony Mode value is passed on
    // unchanged. Otherwise the priority is shifted into place and combined with 5 when retrigger
    // is on, else 4; for example priority 3 with retrigger on gives (3 << kPriorityShift) | 5.
    if (polyphonyMode_ == -1 || monoMode_ == 0)
        return polyphonyMode_;
    return (monoNotePriority_ << voice_mode::kPriorityShift) | (retrigger_ != 0 ? 5 : 4);
}

void ug_midi_to_cv::WriteAllocationOverride()
{
    if (ug_container* container = ParentContainer())
        container->allocationModeOverride = OverrideMode();
}

void ug_midi_to_cv::UpdateHold()
{
    // Holding needs the pedal at 5 V or more and the voice fully active.
    const bool hold = holdPedal_ >= kHoldPedalDown && voiceActive_ == 1.0f;
    if (hold == holdLatched_)
        return;
    holdLatched_ = hold;
    // When the hold lets go, a note whose key is already up but whose gate output is still
    // non-zero is released now.
    if (!hold && voiceGate_ == 0.0f && gate_.current != 0.0f)
        NoteOff();
}

void ug_midi_to_cv::UpdateBend(float bender)
{
    const bool wasMoving = bend_.moving();
    // A bend step slides over sampleRate / 60 samples (735 at 44.1 kHz). Its target is 1/120
    // signal unit per semitone of range times the bender: range 2 with bender 1 gives 1/60.
    bend_.setLength(audioMaster->SampleRate() / kBendSlidesPerSecond);
    bend_.setTarget(static_cast<float>(bendRange_) * bender / 120.0f);
    // Only a bend that starts from rest wakes the module and switches Pitch to streaming; one
    // already moving is streaming already.
    if (!wasMoving && bend_.moving())
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
        RefreshBlockSize();
        plugs[kPitch]->SendStreamState(clock, stream_state::kStreaming);
    }
}

void ug_midi_to_cv::NoteOn(float velocity, float pitch)
{
    processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
    // A new note takes the current bend at once, with no slide from the old value.
    bend_.jumpTo(static_cast<float>(bendRange_) * bender_ / 120.0f);

    int32_t mode = OverrideMode();
    if (polyphonyMode_ == -1)
    {
        if (ug_container* container = ParentContainer())
            mode = container->EffectiveMode();
    }
    const bool mono = voice_mode::isMonophonic(mode);
    const bool retrigger = voice_mode::monophonicRetrigger(mode);
    // Only a monophonic mode glides, and with Auto Glide on only while the previous gate is still
    // up, that is, when the notes are played legato.
    const bool glideAllowed = mono && (autoGlide_ == 0 || gate_.current > 0.0f);

    // On a retrigger the gate falls at once, so it stays low for kGateGap samples before the
    // queued rise, and the velocity jumps. Otherwise the velocity slides over (|change| + 1) × 60
    // samples: from 0.5 to 0.8 that is 1.3 × 60 = 78.
    if (retrigger || retriggerNext_)
    {
        gate_.SetTarget(clock, 0.0f, 0);
        velocity_.SetTarget(clock, velocity, 0);
    }
    else
    {
        velocity_.SetTarget(clock, velocity,
                            truncToInt32((std::fabs(velocity - velocity_.current) + 1.0f) * 60.0f));
    }
    // The rise is queued on every note; on a legato note the gate is already at 1 and stays there.
    QueueGateRise();
    retriggerNext_ = false;
    gateOn_ = true;

    if (glideAllowed)
        GlideTo(pitch);
    else
        glide_.jumpTo(pitch);
    AnnouncePitch();
}

void ug_midi_to_cv::GlideToPitch(float pitch)
{
    // The pitch glides when the voice enables portamento, or when the note is not flagged to
    // retrigger; otherwise it jumps.
    if (portamentoEnable_ >= 0.5f || !retriggerNext_)
    {
        GlideTo(pitch);
        // Above 7 on a sounding note, the gate is also retriggered: it falls now and rises
        // kGateGap samples later.
        if (portamentoEnable_ > 7.0f && gateOn_)
        {
            gate_.SetTarget(clock, 0.0f, 0);
            QueueGateRise();
        }
        retriggerNext_ = false;
    }
    else
    {
        glide_.jumpTo(pitch);
    }
    AnnouncePitch();
    processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
}

void ug_midi_to_cv::GlideTo(float target)
{
    const float time = plugs[kPortamentoTime]->CurrentSample();
    // The input is mapped to seconds as 2^((t × 12000 − 10400) / 1200): t = 0.5 gives 2^−3.67 ≈
    // 0.079 s, and t = 1.0 gives 2^1.33 ≈ 2.5 s. Zero or below gives no glide.
    const float seconds = time > 0.0f ? std::exp2((time * 12000.0f - 10400.0f) / 1200.0f) : 0.0f;
    // The negated comparison also sends a NaN duration to the jump.
    if (!(seconds > kNoGlideBelowSeconds))
    {
        glide_.jumpTo(target);
        return;
    }
    // Constant time covers any interval in the portamento time; constant rate moves one volt in it.
    const float samples = seconds * audioMaster->SampleRate();
    // In constant rate mode the length grows with the interval: a 0.2-unit (2 V) move takes twice
    // the portamento time.
    glide_.setLength(portamentoRate_ == 0 ? samples
                                          : samples * std::fabs(target - glide_.current) / kConstantRateStep);
    glide_.setTarget(target);
}

void ug_midi_to_cv::AnnouncePitch()
{
    // Pitch streams while either the glide or the bend moves; otherwise it is a single value.
    if (!glide_.moving())
    {
        plugs[kPitch]->SendStreamState(clock, bend_.moving() ? stream_state::kStreaming
                                                             : stream_state::kSingleValue);
    }
    else
    {
        plugs[kPitch]->SendStreamState(clock, stream_state::kStreaming);
    }
    RefreshBlockSize();
}

void ug_midi_to_cv::QueueGateRise()
{
    QueueCallbackEvent(clock + kGateGap, &ug_midi_to_cv::RaiseGate);
}

void ug_midi_to_cv::NoteOff()
{
    processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
    // The gate falls kGateGap samples after the note-off. gateOn_ is cleared at once, so a pitch
    // change in the meantime does not retrigger the gate.
    QueueCallbackEvent(clock + kGateGap, &ug_midi_to_cv::LowerGate);
    gateOn_ = false;
}

void ug_midi_to_cv::RaiseGate(ug_base* module, const TimedEvent* event)
{
    // Callbacks receive the module as ug_base and cast it back to this class.
    auto* self = static_cast<ug_midi_to_cv*>(module);
    self->gate_.SetTarget(event->timestamp, 1.0f, 0);
    // The rise time is kept so LowerGate can tell when a fall would land on the same sample; for
    // example a note-on and note-off at one clock both queue for clock + 3, and the fall moves to
    // clock + 4.
    self->gateRiseTime_ = event->timestamp;
    self->processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
}

void ug_midi_to_cv::LowerGate(ug_base* module, const TimedEvent* event)
{
    auto* self = static_cast<ug_midi_to_cv*>(module);
    // The gate stays high for at least one sample.
    if (self->gateRiseTime_ == event->timestamp)
    {
        self->QueueCallbackEvent(event->timestamp + 1, &ug_midi_to_cv::LowerGate);
        return;
    }
    self->gate_.SetTarget(event->timestamp, 0.0f, 0);
    self->processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
}

void ug_midi_to_cv::ProcessRange(int32_t firstSample, int32_t sampleCount)
{
    RenderPitch(firstSample, sampleCount);
    // The module may sleep only once Pitch has no samples left to write and every ramp reports
    // that it holds. The call comes before `&& maySleep`, so every ramp still renders after
    // another has said no.
    bool maySleep = blockCount <= 0;
    for (OutputRamp* ramp : {&gate_, &velocity_, &aftertouch_})
        maySleep = ramp->RenderAndHold(firstSample, sampleCount) && maySleep;
    if (maySleep)
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_midi_to_cv::RenderPitch(int32_t firstSample, int32_t sampleCount)
{
    if (blockCount <= 0)
        return;
    float* out = pitchOut_ + firstSample;
    if (!glide_.moving() && !bend_.moving())
    {
        // With nothing moving, the whole range takes the one value and counts against blockCount.
        std::fill_n(out, sampleCount, glide_.current + bend_.current);
        blockCount -= sampleCount;
        return;
    }
    for (int32_t i = 0; i < sampleCount; ++i)
    {
        // Both movements advance one sample each time, so a glide and a bend running together land
        // on time.
        out[i] = glide_.step() + bend_.step();
        if (!glide_.moving() && !bend_.moving())
        {
            // Both movements stopped: the rest of the range holds the value, and the output is
            // static from the next sample on.
            std::fill(out + i + 1, out + sampleCount, out[i]);
            // The static state is stamped at the first sample after the stop, the first one the
            // filled value covers.
            plugs[kPitch]->SendStreamState(clock + i + 1, stream_state::kStatic);
            RefreshBlockSize();
            // For example, with 64 samples and the stop at i = 9, the 54 samples filled after it
            // are taken from the block count that RefreshBlockSize just set.
            blockCount -= sampleCount - i - 1;
            return;
        }
    }
}
