/*
 * Converts between float control values and audio signals. FloatToVolts scales each Float In value
 * by 0.1 into an OutputRamp that writes Volts Out; it switches its process routine between
 * SleepWhenIdle and RenderRamp as values arrive and ramps finish. VoltsToFloat runs a per-block
 * detector, chosen by the Response pin, that accumulates into state_. A timed callback, Update,
 * reads that state, converts it to dB or float units and sends it. SelectResponse must set
 * detector_ before it is first used as the process routine, and Update later restores that same
 * routine after the module sleeps.
 */
#include "modules/builtin/arithmetic/converters.h"

#include "engine/util/float_to_int.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"

#include <algorithm>
#include <cmath>
#include <limits>

// --- "FloatToVolts" ---------------------------------------------------------------------------

namespace
{
// Pin ids as BindPlugById receives them.
enum FloatToVoltsPin : int32_t
{
    kSmoothingPin = 0,
    kFloatInPin = 1,
    kVoltsOutPin = 2,
};

enum Smoothing : int16_t
{
    kNoSmoothing = 0,
    kFastSmoothing = 1,   // 4 samples
    kSmoothSmoothing = 2, // about 30 ms
};
} // namespace

ug_base* ug_float_to_volts::CreateInstance()
{
    return new ug_float_to_volts();
}

// The output plug gets the ramp's buffer address rather than a value pointer. floatInPlug_ lets
// InputStateChanged tell a Float In change apart from a Smoothing change.
void ug_float_to_volts::BindPlugById(int32_t pinId, UPlug* plug)
{
    switch (pinId)
    {
    case kSmoothingPin:
        plug->valuePointer = &smoothing_;
        break;
    case kFloatInPin:
        plug->valuePointer = &floatIn_;
        floatInPlug_ = plug;
        break;
    case kVoltsOutPin:
        plug->memberAddress = &ramp_.buffer;
        ramp_.output = plug;
        break;
    default:
        break;
    }
}

int32_t ug_float_to_volts::Start()
{
    ug_base::Start();
    ramp_.StartLinearAtZero(audioMaster->BlockSize());
    // Nothing to write until a value comes.
    processRoutine = &ug_base::SleepWhenIdle;
    return 0;
}

void ug_float_to_volts::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    // A Smoothing change returns here, so a new smoothing mode takes effect only with the next
    // Float In value.
    if (input != floatInPlug_)
        return;

    int32_t samples = 0;
    // A value at time 0 keeps samples at 0, so it is written at once instead of ramping up from
    // zero.
    if (time != 0)
    {
        switch (smoothing_)
        {
        case kFastSmoothing:
            samples = 4;
            break;
        case kSmoothSmoothing:
            // At 48 kHz this is 48000 / 32 = 1500 samples, about 31 ms; at 44.1 kHz it is 1378.
            samples = truncToInt32(audioMaster->SampleRate()) / 32;
            break;
        default:
            break;
        }
    }
    // Float units map to audio as one tenth, so 5.0 becomes a sample value of 0.5.
    ramp_.SetTarget(time, floatIn_ * 0.1f, samples);
    // The routine is set even when samples is 0, so that a jump is still written and held.
    processRoutine = static_cast<ProcessRoutine>(&ug_float_to_volts::RenderRamp);
}

void ug_float_to_volts::RenderRamp(int32_t start, int32_t count)
{
    // Once RenderAndHold reports that it is done, the module sleeps until the next Float In value.
    if (ramp_.RenderAndHold(start, count))
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_float_to_volts::Resume()
{
    ug_base::Resume();
    ramp_.RestartHold(audioMaster->BlockSize());
}

// --- "VoltsToFloat", "VoltsToFloat2" ----------------------------------------------------------

namespace
{
enum VoltsToFloatPin : int32_t
{
    kVoltsInPin = 0,
    kResponsePin = 1,
    kUpdateRatePin = 2,
    kFloatOutPin = 3,
};

// States at or above this (or not a number) have run away and start again from 0.
constexpr float kRunawayLevel = 1e6f;
// Smaller changes of the measured value are not sent.
constexpr float kSendThreshold = 1e-8f;
// The default of "Update Rate", in updates a second.
constexpr int32_t kDefaultUpdateRate = 10;

// Values below 1e-8 are floored at -160 dB, which is 20 * log10(1e-8). For example, 0.5 gives
// -6.02.
float decibels(float level)
{
    return level >= 1e-8f ? 20.0f * std::log10(level) : -160.0f;
}

// Moves `state` toward `value`: with the release coefficient while falling, the attack while rising.
inline void follow(float& state, float value, float attack, float release)
{
    // A coefficient of 0 makes state jump straight to value; DetectPeak uses this for an instant
    // attack.
    const float d = state - value;
    state = value + d * (d >= 0.0f ? release : attack);
}
} // namespace

ug_volts_to_float::ug_volts_to_float()
{
    flags |= module_flags::kVoiceMonitorIgnore | module_flags::kPolyphonicAggregator;
}

ug_base* ug_volts_to_float::CreateInstance()
{
    return new ug_volts_to_float();
}

// The audio input is bound by buffer address, which the detectors index directly. The other pins
// are bound by value.
void ug_volts_to_float::BindPlugById(int32_t pinId, UPlug* plug)
{
    switch (pinId)
    {
    case kVoltsInPin:
        plug->memberAddress = &input_;
        inputPlug_ = plug;
        break;
    case kResponsePin:
        plug->valuePointer = &response_;
        responsePlug_ = plug;
        break;
    case kUpdateRatePin:
        plug->valuePointer = &updateRate_;
        updateRatePlug_ = plug;
        break;
    case kFloatOutPin:
        plug->valuePointer = &floatOut_;
        outputPlug_ = plug;
        break;
    default:
        break;
    }
}

int32_t ug_volts_to_float::Start()
{
    ug_base::Start();
    SelectResponse();
    processRoutine = detector_;
    // Any measured value differs from -1000 by more than kSendThreshold, so the first update
    // always sends.
    lastSent_ = -1000.0f;
    // Until the first "Update Rate" value arrives the interval follows the pin's default rate.
    interval_ = IntervalFor(kDefaultUpdateRate);
    // updateScheduled_ stops an input change from queuing a second update while this one is
    // pending.
    QueueCallbackEvent(0, &ug_volts_to_float::UpdateCallback);
    updateScheduled_ = true;
    // At 48 kHz this is about exp(-0.0131) ≈ 0.987 per sample.
    meanSquareCoefficient_ = std::exp(-628.31854f / audioMaster->SampleRate());
    return 0;
}

void ug_volts_to_float::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t state)
{
    if (input == responsePlug_)
    {
        // This must be read before SelectResponse replaces detector_. A sleeping module stays
        // asleep, while a detecting one switches to the new detector.
        const bool detecting = processRoutine == detector_;
        SelectResponse();
        if (detecting)
            processRoutine = detector_;
    }
    else if (input == updateRatePlug_)
    {
        // Only later scheduling uses the new interval; an update already queued keeps its time.
        interval_ = IntervalFor(updateRate_);
    }
    else if (input == inputPlug_ && state >= stream_state::kSingleValue)
    {
        // Input activity restarts detection and clears idle_, so the next Update reschedules
        // instead of sleeping.
        processRoutine = detector_;
        if (!updateScheduled_)
            ScheduleUpdate(clock + interval_);
        idle_ = false;
    }
}

float ug_volts_to_float::Coefficient(float seconds) const
{
    return std::exp(-1.0f / (audioMaster->SampleRate() * seconds));
}

int32_t ug_volts_to_float::IntervalFor(int32_t rate) const
{
    // For example, 48000 / (10 + 0.03) = 4785.6, which truncates to 4785; a rate of 60 gives 799.
    const float samples = audioMaster->SampleRate() / (static_cast<float>(rate) + 0.03f);
    // A rate of 0 or less would schedule updates in the past, forever at the same sample.
    return std::max(truncToInt32(samples), 1);
}

void ug_volts_to_float::SelectResponse()
{
    switch (response_)
    {
    case kDbVu:
    case kVoltsRms:
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectMeanSquare);
        // At 48 kHz Coefficient(0.1) = exp(-1/4800) ≈ 0.99979.
        attack_ = release_ = Coefficient(0.1f);
        break;
    case kDbPpm:
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectMeanSquare);
        attack_ = Coefficient(0.017f);
        release_ = Coefficient(0.65f);
        break;
    case kDbPeak:
    case kDbHeadroom:
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectPeak);
        attack_ = 0.0f;
        release_ = Coefficient(0.03f);
        break;
    case kVoltsDcFast:
        // Update reads the input's current sample directly for this response, so no per-sample
        // detection runs.
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectNothing);
        attack_ = 0.0f;
        release_ = Coefficient(0.03f);
        break;
    case kVoltsDcAverage:
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectAverage);
        attack_ = release_ = Coefficient(0.1f);
        break;
    case kClipDetect:
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectClip);
        attack_ = 0.0f;
        release_ = Coefficient(0.03f);
        break;
    default:
        detector_ = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectMeanSquare);
        attack_ = 0.0f;
        release_ = Coefficient(0.03f);
        break;
    }
}

// Level responses give dB, and the others give float units at ten times the volts. For example, a
// constant 0.5 has an RMS of 0.5, which is -6.02 dB, and VU adds 3 dB to read -3.02.
float ug_volts_to_float::OutputValue(float measured) const
{
    switch (response_)
    {
    case kDbVu:
    case kDbPpm:
        return decibels(measured) + 3.0f;
    case kDbPeak:
        return decibels(measured);
    case kDbHeadroom:
        return -decibels(measured);
    default:
        return 10.0f * measured;
    }
}

// Trampoline for the queued event, which carries only the base pointer.
void ug_volts_to_float::UpdateCallback(ug_base* module, const TimedEvent* /*event*/)
{
    static_cast<ug_volts_to_float*>(module)->Update();
}

void ug_volts_to_float::ScheduleUpdate(int64_t time)
{
    QueueCallbackEvent(time, &ug_volts_to_float::UpdateCallback);
    updateScheduled_ = true;
}

void ug_volts_to_float::Update()
{
    // Written as !(x < level) so that NaN also resets the state.
    if (!(state_ < kRunawayLevel))
        state_ = 0.0f;
    if (!(meanSquare_ < kRunawayLevel))
        meanSquare_ = 0.0f;

    const float measured = response_ == kVoltsDcFast ? inputPlug_->CurrentSample() : state_;
    if (std::fabs(lastSent_ - measured) >= kSendThreshold)
    {
        lastSent_ = measured;
        // Sending a change clears idle_, so updates continue until one interval passes with no
        // change.
        idle_ = false;
        floatOut_ = OutputValue(measured);
        SendPlugValue(this, clock, outputPlug_);
    }
    // Each clip report covers only the interval since the previous update.
    if (response_ == kClipDetect)
        state_ = 0.0f;

    // idle_ was set at the end of the previous update if the input had stopped streaming. A static
    // input therefore gets its sending update, then one more that finds nothing new, and then the
    // module sleeps.
    if (idle_)
    {
        updateScheduled_ = false;
        processRoutine = &ug_base::SleepWhenIdle;
    }
    else
    {
        processRoutine = detector_;
        ScheduleUpdate(clock + interval_);
    }
    // This is tested after rescheduling, so it decides the next update rather than this one.
    if (inputPlug_->streamState != stream_state::kStreaming)
        idle_ = true;
}

void ug_volts_to_float::DetectMeanSquare(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    const float c = meanSquareCoefficient_;
    for (int32_t i = 0; i < count; ++i)
    {
        const float squared = in[i] * in[i];
        // One-pole smoothing of the squared input, ms = sq + c * (ms - sq). Its square root is
        // then tracked with the attack and release coefficients.
        meanSquare_ = (meanSquare_ - squared) * c + squared;
        follow(state_, std::sqrt(meanSquare_), attack_, release_);
    }
}

void ug_volts_to_float::DetectPeak(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    for (int32_t i = 0; i < count; ++i)
        follow(state_, std::fabs(in[i]), attack_, release_);
}

void ug_volts_to_float::DetectAverage(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    // The average keeps its sign, so a sine settles near 0 while a constant -0.3 settles at -0.3.
    for (int32_t i = 0; i < count; ++i)
        state_ = (state_ - in[i]) * release_ + in[i];
}

void ug_volts_to_float::DetectClip(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        // A sample of ±1.0 is 10 V in float units. state_ is set to 1, which OutputValue sends as
        // 10.
        if (in[i] >= 1.0f || in[i] <= -1.0f)
            state_ = 1.0f;
    }
}

// The base constructor runs first and sets both flags; only the aggregator flag is cleared here.
ug_volts_to_float2::ug_volts_to_float2()
{
    flags &= ~module_flags::kPolyphonicAggregator;
}

ug_base* ug_volts_to_float2::CreateInstance()
{
    return new ug_volts_to_float2();
}
