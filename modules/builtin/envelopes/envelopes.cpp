/*
 * Runs a segment envelope and the ADSR built on it. Start finds the output, gate and overall plugs
 * and rests in the final segment at 0. A gate change, taken by InputStateChanged for a static gate
 * or found by Run as it scans a streaming gate, goes through ApplyGate to NextSegment and
 * EnterSegment, which read the segment's target and rate, choose an inner routine and send the
 * output's stream state. Run hands each stretch to RunInner, which loops InnerStep and moves to
 * the next segment at the sample after a Move sets segmentDone_. Resume resets a suspended voice
 * and reads its gate again through a queued ResumeGate.
 */
#include "modules/builtin/envelopes/envelopes.h"

#include "engine/util/float_to_int.h"
#include "modules/builtin/common/block_positions.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/events/timed_event.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>

namespace
{
// "ADSR" plugs.
enum AdsrPlug : int32_t
{
    // Values are plug indices: DescribePins adds the pins in this order and points each at
    // buffers_ of the same index, and the ADSR segments name their rate and level plugs by them.
    kGate = 0,
    kAttack = 1,
    kDecay = 2,
    kSustain = 3,
    kRelease = 4,
    kOverall = 5,
    kOutput = 6,
};
} // namespace

ug_envelope_base::ug_envelope_base()
{
    // InnerStep swaps in SleepWhenIdle once a static hold has filled a block; EnterSegment and a
    // gate that starts streaming put Run back.
    processRoutine = static_cast<ProcessRoutine>(&ug_envelope_base::Run);
}

float ug_envelope_base::RateOf(float rate, float sampleRate)
{
    if (std::isnan(rate))
        rate = 0.0f;
    // For a rate r in volts / 10, seconds = 2^(10 r - 6.667): about 9.8 ms at 0, 0.315 s at 0.5
    // and 10.1 s at 1. The result is the per-sample step that covers a level change of 1 in that
    // time, e.g. 1 / (48000 x 0.315) is about 6.6e-5.
    const float seconds = std::exp2((12000.0f * rate - 8000.0f) / 1200.0f);
    return 1.0f / (sampleRate * seconds);
}

int32_t ug_envelope_base::Start()
{
    ug_base::Start();
    // With current_ at the final segment, EnterSegment makes a static hold at 0 that lasts until
    // the first rising gate.
    moving_ = false;
    rate_ = 0.0f;
    current_ = finalSegment_;
    auto indexOf = [this](std::u16string_view name)
    {
        const UPlug* plug = FindPlugByName(name);
        // -1 for a name the module lacks; SampleAt then reads 0 and Streams answers false.
        return plug ? static_cast<int32_t>(plug->index) : -1;
    };
    outputPlug_ = indexOf(u"Signal Out");
    gatePlug_ = indexOf(u"Gate");
    overallPlug_ = indexOf(u"Overall Level");
    RefreshBlockSize();
    EnterSegment(clock, BlockPositionOfClock());
    return 0;
}

void ug_envelope_base::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // The block position of the module clock, where a static input's new value is sampled.
    const int32_t position = BlockPositionOfClock();
    if (input->index == gatePlug_)
    {
        // Run reads a streaming gate sample by sample, and setting it as the routine ends any
        // sleep left by a static hold.
        if (state == stream_state::kStreaming)
        {
            gateStreams_ = true;
            processRoutine = static_cast<ProcessRoutine>(&ug_envelope_base::Run);
            return;
        }
        // A gate that stops streaming is applied once, from its sample here. After a scan the
        // segment is entered again, so a finished static hold, which could not sleep while the
        // gate streamed, counts a fresh block and may sleep now.
        const bool wasScanning = gateStreams_;
        gateStreams_ = false;
        ApplyGate(SampleAt(gatePlug_, position), time, position);
        if (wasScanning)
            EnterSegment(time, position);
        return;
    }

    // Resting idle, nothing but the gate matters.
    if (current_ >= finalSegment_ && !moving_)
        return;
    const Segment& segment = segments_[static_cast<size_t>(current_)];
    // Only the overall level and the current segment's own rate and level plugs can change what is
    // running.
    if (input->index != overallPlug_ && input->index != segment.ratePlug && input->index != segment.levelPlug)
        return;
    // A move already at its target goes on to the next segment. Otherwise the segment is entered
    // again: static values are read afresh, the routine is chosen for the new stream states, and a
    // move restarts from the present level.
    if (segmentDone_)
        NextSegment(time, position);
    else
        EnterSegment(time, position);
}

void ug_envelope_base::Resume()
{
    // Modules that are never suspended keep their envelope running.
    const bool wasSuspended = (flags & module_flags::kSuspended) != 0;
    ug_base::Resume();
    if (!wasSuspended)
        return;
    // With gateHigh_ false and released_ true, a gate that is still high when ResumeGate samples
    // it counts as a new rise.
    gateHigh_ = false;
    // A voice suspended while its key was held must attack again on its next gate.
    released_ = true;
    moving_ = false;
    segmentDone_ = false;
    rate_ = 0.0f;
    level_ = 0.0f;
    current_ = finalSegment_;
    Wake();
    // At the module clock ResumeGate enters the idle final segment, then applies the gate's
    // present value.
    QueueCallbackEvent(clock, &ug_envelope_base::ResumeGate);
}

void ug_envelope_base::ResumeGate(ug_base* module, const TimedEvent* /*event*/)
{
    auto* envelope = static_cast<ug_envelope_base*>(module);
    const int32_t position = envelope->BlockPositionOfClock();
    envelope->EnterSegment(envelope->clock, position);
    envelope->ApplyGate(envelope->SampleAt(envelope->gatePlug_, position), envelope->clock, position);
}

void ug_envelope_base::ApplyGate(float gate, int64_t time, int32_t position)
{
    // Above 0 V is high; a gate that is already in that state changes nothing.
    const bool high = gate > 0.0f;
    if (high == gateHigh_)
        return;
    gateHigh_ = high;
    if (high)
    {
        // A rise counts only after a release.
        if (!released_)
            return;
        released_ = false;
        current_ = -1; // the attack starts from the present level
        // NextSegment steps -1 to segment 0, the attack.
        NextSegment(time, position);
        return;
    }
    if (released_)
        return;
    released_ = true;
    // A fall during the sustain lets NextSegment step past it. Anywhere else current_ becomes the
    // segment before the final one, so the step lands on the release: for ADSR a fall during the
    // attack (0) sets 1 and NextSegment moves to 2.
    if (current_ != sustainSegment_ || sustainSegment_ >= finalSegment_)
        current_ = finalSegment_ - 1;
    NextSegment(time, position);
}

void ug_envelope_base::NextSegment(int64_t time, int32_t position)
{
    moving_ = false;
    rate_ = 0.0f;
    // In the final segment current_ stays put and moving_ stays false, so EnterSegment rests at 0.
    if (current_ < finalSegment_)
    {
        // The sustain segment holds while the gate is high.
        if (current_ != sustainSegment_ || !gateHigh_)
        {
            // In ADSR, segment 1 is both decay and sustain: the move decays to "Sustain", and when
            // it ends with the gate high the segment holds instead of advancing.
            ++current_;
            moving_ = true;
        }
    }
    EnterSegment(time, position);
}

void ug_envelope_base::EnterSegment(int64_t time, int32_t position)
{
    segmentDone_ = false;
    const Segment& segment = segments_[static_cast<size_t>(current_)];
    bool levelStreams = false;
    if (current_ >= finalSegment_)
    {
        // The final segment's target is 0, whatever its level plug.
        target_ = 0.0f;
    }
    else if (segment.levelPlug >= 0)
    {
        target_ = SampleAt(segment.levelPlug, position);
        levelStreams = Streams(segment.levelPlug);
    }
    else
    {
        target_ = segment.fixedLevel;
    }
    const bool overallStreams = Streams(overallPlug_);
    staticOverall_ = SampleAt(overallPlug_, position);

    int32_t state = stream_state::kStreaming;
    // Holds happen only in the sustain or the final segment, because NextSegment stops advancing
    // nowhere else. In the final one the level is 0, so a streaming overall level needs no
    // per-sample routine there.
    if (!moving_)
    {
        if (levelStreams)
        {
            inner_ = Inner::HoldFollowLevel;
        }
        else if (overallStreams && current_ == sustainSegment_)
        {
            inner_ = Inner::HoldScaled;
        }
        else
        {
            // A static hold snaps the level to the target and sends a single-value state for the
            // output.
            level_ = target_;
            inner_ = Inner::HoldStatic;
            RefreshBlockSize();
            state = stream_state::kSingleValue;
        }
    }
    else
    {
        const bool rateStreams = segment.ratePlug >= 0 && Streams(segment.ratePlug);
        // The direction is fixed here; Move keeps testing against the target in this direction
        // even if a streaming target later crosses the level.
        direction_ = target_ >= level_ ? 1.0f : -1.0f;
        const float rateInput = segment.ratePlug >= 0 ? SampleAt(segment.ratePlug, position) : 0.0f;
        rate_ = direction_ * RateOf(rateInput, SampleRate());
        if (!rateStreams && !levelStreams)
            samplesLeft_ = std::max(1, truncToInt32((target_ - level_) / rate_));

        // Indexed by [rate streams][level streams][overall streams].
        static constexpr MoveRoutine kMoves[2][2][2] = {
            {{&ug_envelope_base::Move<false, false, false>, &ug_envelope_base::Move<false, false, true>},
             {&ug_envelope_base::Move<false, true, false>, &ug_envelope_base::Move<false, true, true>}},
            {{&ug_envelope_base::Move<true, false, false>, &ug_envelope_base::Move<true, false, true>},
             {&ug_envelope_base::Move<true, true, false>, &ug_envelope_base::Move<true, true, true>}},
        };
        move_ = kMoves[rateStreams][levelStreams][overallStreams];
        inner_ = Inner::Move;
    }
    // Replaces any SleepWhenIdle left by an earlier static hold.
    processRoutine = static_cast<ProcessRoutine>(&ug_envelope_base::Run);
    // Moves and streaming holds send the kStreaming state set above.
    if (UPlug* output = PlugAt(outputPlug_))
        output->SendStreamState(time, state);
}

void ug_envelope_base::Run(int32_t start, int32_t count)
{
    // Without a streaming gate and its buffer there is nothing to scan.
    if (!gateStreams_ || !buffers_[static_cast<size_t>(gatePlug_)])
    {
        RunInner(start, count);
        return;
    }
    // Runs up to each sample where the gate crosses 0 V and applies the gate change there.
    const float* gate = buffers_[static_cast<size_t>(gatePlug_)];
    const int32_t end = start + count;
    int32_t position = start;
    while (position < end)
    {
        int32_t crossing = position;
        // Finds the first sample whose high or low state differs from gateHigh_. ApplyGate flips
        // gateHigh_ there, so the next scan passes that sample. E.g. a gate rising at 40 in [0,
        // 64): RunInner(0, 40), the rise at 40, then RunInner(40, 24), so sample 40 is the first
        // of the attack.
        while (crossing < end && (gate[crossing] > 0.0f) == gateHigh_)
            ++crossing;
        RunInner(position, crossing - position);
        if (crossing < end)
            ApplyGate(gate[crossing], timeAtPosition(*this, crossing), crossing);
        position = crossing;
    }
}

void ug_envelope_base::RunInner(int32_t position, int32_t count)
{
    while (count > 0)
    {
        if (segmentDone_)
            NextSegment(timeAtPosition(*this, position), position);
        // InnerStep writes at least one sample each time, so the loop always advances.
        const int32_t written = InnerStep(position, count);
        position += written;
        count -= written;
    }
}

int32_t ug_envelope_base::InnerStep(int32_t position, int32_t count)
{
    float* output = buffers_[static_cast<size_t>(outputPlug_)];
    const float* overall = buffers_[static_cast<size_t>(overallPlug_)];
    switch (inner_)
    {
    case Inner::HoldStatic:
        std::fill_n(output + position, count, level_ * staticOverall_);
        // blockCount counts down the samples this hold has filled with the value fixed at entry.
        blockCount -= count;
        if (blockCount <= 0)
        {
            // The buffer holds the value in every sample now.
            inner_ = Inner::HoldIdle;
            // Sleep is left to a static gate; a streaming gate needs Run to keep scanning for
            // crossings.
            if (!gateStreams_)
                processRoutine = &ug_base::SleepWhenIdle;
        }
        return count;
    case Inner::HoldIdle:
        return count;
    case Inner::HoldFollowLevel:
    {
        const float* levelIn =
            buffers_[static_cast<size_t>(segments_[static_cast<size_t>(current_)].levelPlug)];
        for (int32_t i = position; i < position + count; ++i)
        {
            // level_ follows the streaming level, so a release or a new attack starts from the
            // value last output.
            level_ = levelIn[i];
            output[i] = level_ * overall[i];
        }
        return count;
    }
    case Inner::HoldScaled:
        for (int32_t i = position; i < position + count; ++i)
            output[i] = level_ * overall[i];
        return count;
    case Inner::Move:
        // The Move variant chosen at entry.
        return (this->*move_)(position, count);
    }
    return count;
}

template <bool RateStreams, bool LevelStreams, bool OverallStreams>
int32_t ug_envelope_base::Move(int32_t position, int32_t count)
{
    const Segment& segment = segments_[static_cast<size_t>(current_)];
    const float* rateIn = RateStreams ? buffers_[static_cast<size_t>(segment.ratePlug)] : nullptr;
    const float* levelIn = LevelStreams ? buffers_[static_cast<size_t>(segment.levelPlug)] : nullptr;
    const float* overall = OverallStreams ? buffers_[static_cast<size_t>(overallPlug_)] : nullptr;
    float* output = buffers_[static_cast<size_t>(outputPlug_)];
    const float sampleRate = SampleRate();

    for (int32_t i = position; i < position + count; ++i)
    {
        if constexpr (LevelStreams)
            target_ = levelIn[i];
        // A streaming target or rate is read every sample; the rate keeps the sign fixed at entry.
        if constexpr (RateStreams)
            rate_ = direction_ * RateOf(rateIn[i], sampleRate);
        level_ += rate_;
        bool ends;
        // A moving target or rate ends the move where the level reaches or passes the target; a
        // fixed move ends after its counted samples.
        if constexpr (RateStreams || LevelStreams)
            ends = direction_ > 0.0f ? level_ >= target_ : level_ <= target_;
        else
            ends = --samplesLeft_ <= 0;
        // The ending sample snaps to the target, so no overshoot reaches the output.
        if (ends)
            level_ = target_;
        if constexpr (OverallStreams)
            output[i] = level_ * overall[i];
        else
            output[i] = level_ * staticOverall_;
        if (ends)
        {
            segmentDone_ = true;
            // Counts the ending sample: with samplesLeft_ at 3 and position 10, samples 10 to 12
            // are written, 3 is returned, and RunInner starts the next segment at 13.
            return i - position + 1;
        }
    }
    return count;
}

float ug_envelope_base::SampleAt(int32_t plugIndex, int32_t position) const
{
    // A missing plug or a plug with no buffer reads as 0.
    if (plugIndex < 0)
        return 0.0f;
    const float* samples = buffers_[static_cast<size_t>(plugIndex)];
    return samples ? samples[position] : 0.0f;
}

bool ug_envelope_base::Streams(int32_t plugIndex) const
{
    const UPlug* plug = PlugAt(plugIndex);
    // A missing plug counts as not streaming.
    return plug && plug->streamState == stream_state::kStreaming;
}

// --- "ADSR" -----------------------------------------------------------------------------------

ug_adsr::ug_adsr()
{
    // Each entry is {rate plug, level plug, fixed level}. The attack rises at the "Attack" rate to
    // a fixed 1; the decay moves at the "Decay" rate to "Sustain" and then holds there; the
    // release falls at the "Release" rate to 0.
    segments_[0] = {kAttack, -1, 1.0f};
    segments_[1] = {kDecay, kSustain, 0.0f};
    segments_[2] = {kRelease, -1, 0.0f};
    // Decay and sustain share segment 1; segment 2 is the final one.
    sustainSegment_ = 1;
    finalSegment_ = 2;
}

ug_base* ug_adsr::CreateInstance()
{
    return new ug_adsr();
}

void ug_adsr::DescribePins(PinDescriptionList& pins)
{
    // These calls add the pins in AdsrPlug order, and each pin's buffer is buffers_ at that index,
    // which the base reads by plug index.
    AddPinDescription(pins, nullptr, u"Gate", DIR_IN, DT_VOLTS, u"1", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Triggers the Attack phase when greater then 0 V ", &buffers_[kGate]);
    AddPinDescription(pins, nullptr, u"Attack", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the rate of the attack, 0 V is quickest, 10 V slowest", &buffers_[kAttack]);
    AddPinDescription(pins, nullptr, u"Decay", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"The Decay rate", &buffers_[kDecay]);
    AddPinDescription(pins, nullptr, u"Sustain", DIR_IN, DT_VOLTS, u"7", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"The 'hold' level, while the gate is high (key is down)", &buffers_[kSustain]);
    AddPinDescription(pins, nullptr, u"Release", DIR_IN, DT_VOLTS, u"4", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"The Release rate", &buffers_[kRelease]);
    AddPinDescription(pins, nullptr, u"Overall Level", DIR_IN, DT_VOLTS, u"10", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the overall output level.  Handy for adding Velocity sensitivity",
                      &buffers_[kOverall]);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &buffers_[kOutput]);
}
