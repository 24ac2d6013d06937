/*
 * Turns one voice's host-control pins into gate, trigger, pitch, velocity and aftertouch outputs
 * on the SDK's smart pins. startProcessing must run first: it reads the sample rate, which the
 * trigger length, bend rates and portamento lengths are built from. onPinsChanged works through
 * the pins updated in that call, in a fixed order: activation, bender, hold pedal, portamento,
 * pitch, gate, velocity, then aftertouch. Along the way it sets gateOutput_, retargets the glide_
 * and bend_ ramps, smooths the other outputs, and announces when Pitch's streaming changes.
 * subProcess then writes the gate level and the summed glide and bend sample by sample, and leaves
 * the other outputs to generate their own transitions.
 */
#include "modules/builtin/midi/midi_to_cv2.h"

#include <cmath>

namespace
{
constexpr float kHostToSignal = 0.1f;  // volts to signal units
constexpr float kHoldPedalDown = 5.0f; // volts
constexpr float kTriggerSeconds = 0.0005f;
// The bender's slide: a step completes in 15 ms; the rate adapts between 1 ms and 50 ms.
constexpr float kBendRate = 66.66667f;
constexpr float kBendRateFastest = 999.99994f;
constexpr float kBendRateSlowest = 20.0f;
// Velocity slides between notes played legato, and after a fresh key-on.
constexpr float kLegatoVelocitySeconds = 0.008f;
constexpr float kVelocitySeconds = 0.0015f;
// The allocation-mode bit that makes the portamento time cover the whole interval.
constexpr int32_t kGlideConstantTime = 0x40000;

// The portamento host control (0 to 10) as seconds: 1 ms to 10 s.
float portamentoSeconds(float portamento)
{
    // The control is mapped as 10^(0.4p − 3): p = 0 gives 1 ms, p = 5 gives 0.1 s, and p = 10
    // gives 10 s.
    return std::pow(10.0f, portamento * 0.4f - 3.0f);
}
} // namespace

MidiToCv2::MidiToCv2()
{
    registerPin(midiIn_);
    registerPin(channel_);
    registerPin(trigger_);
    registerPin(gate_);
    registerPin(pitch_);
    registerPin(velocity_);
    registerPin(aftertouch_);
    registerPin(voiceActive_);
    registerPin(voiceGate_);
    registerPin(voiceTrigger_);
    registerPin(velocityKeyOn_);
    registerPin(voicePitch_);
    registerPin(virtualVoiceId_);
    registerPin(bender_);
    registerPin(holdPedal_);
    registerPin(glideStartPitch_);
    registerPin(voiceAllocationMode_);
    registerPin(portamento_);
    registerPin(benderRange_);
    registerPin(voiceAftertouch_);
    registerPin(channelPressure_);
}

int32_t MidiToCv2::startProcessing()
{
    // Without a host, sampleRate_ keeps the value it already had.
    if (vexa::IMpHost* host = getHost())
        host->querySampleRate(&sampleRate_);
    velocity_.setTransitionMode(SmartAudioPin::CUBIC);
    // The trigger pulse lasts 0.5 ms, which is 24 samples at 48 kHz.
    trigger_.setTransitionSamples(sampleRate_ * kTriggerSeconds);
    // Bend rates are per sample: at 48 kHz, 66.67 / 48000 gives a slide length of 720 samples, or
    // 15 ms.
    bendRate_ = kBendRate / sampleRate_;
    bendRateFastest_ = kBendRateFastest / sampleRate_;
    bendRateSlowest_ = kBendRateSlowest / sampleRate_;
    aftertouch_.setTransitionMode(SmartAudioPin::ADAPTIVE);
    selectBlockRoutine(&MidiToCv2::subProcess);
    return vexa::MP_OK;
}

float MidiToCv2::AftertouchSource() const
{
    // The voice's own aftertouch wins once it has been non-zero, and also while channel pressure
    // has never been non-zero.
    if (voiceAftertouchSeen_ || !channelPressureSeen_)
        return voiceAftertouch_ * kHostToSignal;
    // Channel pressure is a host-control value in volts like the voice's own aftertouch.
    return channelPressure_ * kHostToSignal;
}

void MidiToCv2::TakeKeyOnValues()
{
    velocity_.setValueInstantly(velocityKeyOn_ * kHostToSignal);
    aftertouch_.setValueInstantly(AftertouchSource());
}

void MidiToCv2::SetGateOutput(float value)
{
    gateOutput_ = value;
    gate_.announceStreaming(false);
}

float MidiToCv2::PortamentoSamples() const
{
    return portamentoSeconds(portamento_) * sampleRate_;
}

void MidiToCv2::onPinsChanged()
{
    // Activation counts only when Voice/Active was updated in this call and is positive. A value
    // of 1 or more takes the key-on values; a value between 0 and 1 drops a sounding gate.
    const bool activated = voiceActive_.isUpdated() && voiceActive_ > 0.0f;
    const bool bendWasMoving = BendMoving();
    const bool glideWasMoving = GlideMoving();
    bool pitchChanged = false;

    if (voiceTrigger_.isUpdated())
    {
        trigger_.sendPulse(1.0f);
        // When activation comes in the same call, it takes the key-on values below, so they are
        // not taken twice.
        if (!activated)
            TakeKeyOnValues();
    }
    if (activated)
    {
        if (voiceActive_ >= 1.0f)
        {
            TakeKeyOnValues();
            // With the remembered gate at 0, the next gate rise counts as a fresh note and gets
            // the short velocity slide.
            lastVoiceGate_ = 0.0f;
        }
        else if (gateOutput_ != 0.0f)
        {
            SetGateOutput(0.0f);
        }
    }
    if (bender_.isUpdated() || benderRange_.isUpdated())
    {
        const float target = benderRange_ * bender_ / 120.0f;
        // The first bender value jumps straight to its target. Later steps adapt the rate: a step
        // that comes while the bend still slides cuts the rate by 0.9, down to 20/s (50 ms); a
        // step after the bend has settled raises it by 1.05, up to 1000/s (1 ms).
        if (bendSeen_)
        {
            // Steps that come while the bend still slides slow it down; steps after it settled
            // speed it up.
            const bool moving = bend_.moving();
            if (moving && bendRate_ > bendRateSlowest_)
                bendRate_ *= 0.9f;
            else if (!moving && bendRate_ < bendRateFastest_)
                bendRate_ *= 1.05f;
            bend_.setLength(1.0f / bendRate_);
            bend_.setTarget(target);
        }
        else
        {
            bend_.jumpTo(target);
            bendSeen_ = true;
        }
        pitchChanged = true;
    }
    // A pedal change releases a gate that is still up after its key is up, once the pedal is below
    // 5 V or the voice is not fully active.
    if (holdPedal_.isUpdated() && gateOutput_ != 0.0f && voiceGate_ == 0.0f &&
        (holdPedal_ < kHoldPedalDown || voiceActive_ < 1.0f))
    {
        SetGateOutput(0.0f);
    }
    // In constant-time mode the glide length depends only on the portamento time. Otherwise the
    // length is set for each new pitch, scaled by the interval in host volts, so a 1 V move takes
    // one portamento time.
    if ((portamento_.isUpdated() || voiceAllocationMode_.isUpdated()) &&
        (voiceAllocationMode_ & kGlideConstantTime) != 0)
    {
        glide_.setLength(PortamentoSamples());
    }
    if (glideStartPitch_.isUpdated())
    {
        // This is handled before Voice/Pitch, so when both arrive together the glide jumps to the
        // start pitch and then slides from there.
        glide_.jumpTo(glideStartPitch_ * kHostToSignal);
        pitchChanged = true;
    }
    if (voicePitch_.isUpdated())
    {
        // At 0 or below the pitch jumps, although portamentoSeconds(0) would still give 1 ms.
        if (portamento_ <= 0.0f)
        {
            glide_.jumpTo(voicePitch_ * kHostToSignal);
        }
        else
        {
            if ((voiceAllocationMode_ & kGlideConstantTime) == 0)
                glide_.setLength(PortamentoSamples() * std::fabs(glideStartPitch_ - voicePitch_));
            glide_.setTarget(voicePitch_ * kHostToSignal);
        }
        pitchChanged = true;
    }
    bool legato = true;
    if (voiceGate_.isUpdated())
    {
        // A zero gate is honoured only when the pedal is up or the voice is not fully active;
        // otherwise the pedal holds the gate up.
        if (voiceGate_ != 0.0f)
            gateOutput_ = 1.0f;
        else if (holdPedal_ < kHoldPedalDown || voiceActive_ < 1.0f)
            gateOutput_ = 0.0f;
        gate_.announceStreaming(false);
        // A note counts as legato when the gate was already up before this update, or when the
        // gate is falling; only a rise from 0 is a fresh note.
        legato = lastVoiceGate_ != 0.0f || voiceGate_ == 0.0f;
        lastVoiceGate_ = voiceGate_;
    }
    // When the voice was activated in this call, the velocity was already set instantly above.
    if (velocityKeyOn_.isUpdated() && !activated)
    {
        velocity_.setTransitionSamples(sampleRate_ * (legato ? kLegatoVelocitySeconds : kVelocitySeconds));
        velocity_.setValueSmoothly(velocityKeyOn_ * kHostToSignal);
    }
    if (pitchChanged || bendWasMoving != BendMoving() || glideWasMoving != GlideMoving())
        pitch_.announceStreaming(GlideMoving() || BendMoving());
    if (voiceAftertouch_.isUpdated())
    {
        // Once either source has been non-zero, its flag stays set.
        voiceAftertouchSeen_ = voiceAftertouchSeen_ || voiceAftertouch_ > 0.0f;
        if (voiceAftertouchSeen_ || !channelPressureSeen_)
            aftertouch_.setValueSmoothly(voiceAftertouch_ * kHostToSignal);
    }
    if (channelPressure_.isUpdated())
    {
        channelPressureSeen_ = channelPressureSeen_ || channelPressure_ > 0.0f;
        if (!voiceAftertouchSeen_ && channelPressureSeen_)
            aftertouch_.setValueSmoothly(channelPressure_ * kHostToSignal);
    }
}

void MidiToCv2::subProcess(int32_t sampleFrames)
{
    // Pitch stops streaming at the start of the first block in which both ramps are at rest.
    if (pitch_.isStreaming() && !GlideMoving() && !BendMoving())
        pitch_.announceStreaming(false);

    float* gate = gate_.getBuffer() + getBlockPosition();
    float* pitch = pitch_.getBuffer() + getBlockPosition();
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        // The gate holds one level for the whole block, while the pitch is stepped for every
        // sample.
        gate[i] = gateOutput_;
        pitch[i] = glide_.step() + bend_.step();
    }

    bool settled = true;
    trigger_.generate(getBlockPosition(), sampleFrames, &settled);
    velocity_.generate(getBlockPosition(), sampleFrames, &settled);
    aftertouch_.generate(getBlockPosition(), sampleFrames, &settled);
}
