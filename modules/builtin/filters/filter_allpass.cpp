// "All Pass".
#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/freq_scale_pin.h"
#include "modules/builtin/filters/filter_tables.h"
#include "modules/builtin/filters/filters.h"

#include "engine/util/float_to_int.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Plug indices follow the order in which DescribePins adds the pins, with the frequency scale pin
// fifth.
enum AllPassPlug : int32_t
{
    kSignalPlug = 0,
    kPitchPlug = 1,
    kResonancePlug = 2,
    kOutputPlug = 3,
    kFreqScalePlug = 4,
};

// At a periodic check, once the two state samples differ by less than this, the filter is treated
// as stopped.
constexpr float kSettleDistance = 1.5e-6f;
// The lowest turnover: below about 5 Hz the float coefficients no longer keep the poles far enough
// from 1 for a constant input to come through at its level.
constexpr float kLowestHz = 5.0f;

// One sample of a second-order all-pass: h runs the poles of 1 - k1·z⁻¹ + k2·z⁻², and the output
// uses the same coefficients in reverse order (k2, -k1, 1). With a constant input 1 and s1 = s2 =
// h, h = 1/(1 - k1 + k2) and out = h·(k2 - k1 + 1) = 1, so a steady input comes through at its own
// level.
inline float allPassStep(float x, float k1, float k2, float& s1, float& s2)
{
    const float h = k1 * s1 + x - k2 * s2;
    const float out = k2 * h + s2 - k1 * s1;
    s2 = s1;
    s1 = h;
    return out;
}
} // namespace

ug_base* ug_filter_allpass::CreateInstance()
{
    return new ug_filter_allpass();
}

void ug_filter_allpass::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &signal_);
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch_);
    AddPinDescription(pins, nullptr, u"Resonance", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the rollover frequency band width", &resonance_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    addFreqScalePin(pins, &freqScale_, PF_MINIMISED | PF_NONLINEAR_AUDIO_INPUT);
}

int32_t ug_filter_allpass::Start()
{
    // The tables hold the exp and 2·cos factors that SetCoefficients otherwise computes directly
    // with std::exp and std::cos.
    tableA_ = filter_tables::attach(*this, u"ug_filter_allpass A", false,
                                    [](int32_t i)
                                    { return static_cast<float>(std::exp(-i * std::numbers::pi / 256.0)); });
    tableB_ = filter_tables::attach(
        *this, u"ug_filter_allpass B", false,
        [](int32_t i) { return static_cast<float>(2.0 * std::cos(i * std::numbers::pi / 256.0)); });
    processRoutine = static_cast<ProcessRoutine>(&ug_filter_allpass::FilterStreaming);
    ug_base::Start();
    s1_ = 0.0f;
    return 0;
}

void ug_filter_allpass::SetCoefficients(float pitch, float resonance)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    // Resonance 0 gives c = 0.5, 1 gives 2, and anything from about 2.33 up gives 4. A larger c
    // makes k2 = exp(-2π·d·c) smaller, which moves the poles away from the unit circle and widens
    // the band.
    const float c = std::isnan(resonance) ? 0.5f : std::clamp(1.5f * resonance + 0.5f, 0.5f, 4.0f);
    const float sampleRate = SampleRate();
    // At 0 Hz both poles would sit on 1: the state would grow until rounding left nothing of the input.
    const float hz =
        std::max(filter_tables::limitHz(filter_tables::pitchToHz(pitch, freqScale_ != 0), 0.5f * sampleRate),
                 kLowestHz);
    // Worked example: 441 Hz at 44100 Hz gives d = 0.01. With c = 2, k2 = exp(-0.04π) ≈ 0.882 and
    // k1 = exp(-0.02π)·2·cos(0.02π) ≈ 1.875.
    const float d = hz / sampleRate;
    // The tables are used only for a non-negative pitch and when both are attached; otherwise the
    // exact formulas below are used.
    if (pitch >= 0.0f && tableA_ && tableB_)
    {
        const float e = std::min(d * c, 1.0f);
        k1_ = filter_tables::lookup(tableB_, d) * filter_tables::lookup(tableA_, e * 0.5f);
        k2_ = filter_tables::lookup(tableA_, e);
    }
    else
    {
        k1_ = std::exp(-kPi * d * c) * 2.0f * std::cos(2.0f * kPi * d);
        k2_ = std::exp(-2.0f * kPi * d * c);
    }
}

void ug_filter_allpass::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    const int32_t index = input->index;
    // A streaming pitch or resonance also gets new coefficients on every sample inside
    // FilterStreaming.
    if (index == kPitchPlug || index == kResonancePlug || index == kFreqScalePlug)
        SetCoefficients(plugs[kPitchPlug]->CurrentSample(), plugs[kResonancePlug]->CurrentSample());
    if (index == kSignalPlug)
        plugs[kOutputPlug]->SendStreamState(time, stream_state::kStreaming);

    if (plugs[kPitchPlug]->streamState == stream_state::kStreaming ||
        plugs[kResonancePlug]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_allpass::FilterStreaming);
    else
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_allpass::FilterFixed);

    // Any input change wakes a settled filter. Checking with atInputChange set means that only an
    // exact rest can settle it again at once.
    if (settled_)
    {
        settled_ = false;
        SettleCheck(true);
    }
}

void ug_filter_allpass::SettleCheckCallback(ug_base* module, const TimedEvent* /*event*/)
{
    static_cast<ug_filter_allpass*>(module)->SettleCheck(false);
}

void ug_filter_allpass::SettleCheck(bool atInputChange)
{
    if (!std::isfinite(s1_))
        s1_ = 0.0f;
    if (!std::isfinite(s2_))
        s2_ = 0.0f;
    if (settled_)
        return;
    if (plugs[kSignalPlug]->streamState != stream_state::kStreaming)
    {
        const float x = plugs[kSignalPlug]->CurrentSample();
        // This is true when one more step with the current input would leave h equal to s1, that
        // is, the recursion is at its fixed point.
        const bool atRest = s1_ == k1_ * s1_ + x - k2_ * s2_;
        // The closeness test is skipped at an input change, where s1 and s2 can be close even
        // though the state is about to move.
        const bool stopped = !atInputChange && std::fabs(s1_ - s2_) < kSettleDistance;
        if (atRest || stopped)
        {
            // With both states equal to a constant input x, the output equals x (unit gain at
            // rest), so RunOut can simply repeat s1_.
            s1_ = s2_ = x;
            settled_ = true;
            RefreshBlockSize();
            processRoutine = static_cast<ProcessRoutine>(&ug_filter_allpass::RunOut);
            return;
        }
    }
    // When the filter has not settled, the check runs again one second of samples later.
    QueueCallbackEvent(clock + truncToInt32(SampleRate()), &ug_filter_allpass::SettleCheckCallback);
}

void ug_filter_allpass::ResetRunawayState()
{
    if (!std::isfinite(s1_) || !std::isfinite(s2_))
        s1_ = s2_ = 0.0f;
}

void ug_filter_allpass::FilterStreaming(int32_t start, int32_t count)
{
    ResetRunawayState();
    const float* x = signal_ + start;
    const float* p = pitch_ + start;
    const float* q = resonance_ + start;
    float* out = output_ + start;
    float s1 = s1_;
    float s2 = s2_;
    for (int32_t i = 0; i < count; ++i)
    {
        // Coefficients follow pitch and resonance sample by sample, which costs exp and cos work
        // or table lookups on every sample.
        SetCoefficients(p[i], q[i]);
        out[i] = allPassStep(x[i], k1_, k2_, s1, s2);
    }
    s1_ = s1;
    s2_ = s2;
}

void ug_filter_allpass::FilterFixed(int32_t start, int32_t count)
{
    ResetRunawayState();
    const float* x = signal_ + start;
    float* out = output_ + start;
    const float k1 = k1_;
    const float k2 = k2_;
    float s1 = s1_;
    float s2 = s2_;
    for (int32_t i = 0; i < count; ++i)
        out[i] = allPassStep(x[i], k1, k2, s1, s2);
    s1_ = s1;
    s2_ = s2;
}

void ug_filter_allpass::RunOut(int32_t start, int32_t count)
{
    // The output holds the settled value. Once the countdown leaves blockCount at zero or below,
    // the output is announced as static from the sample after this block.
    std::fill_n(output_ + start, count, s1_);
    countDownBlockThenSleep(*this, count);
    if (blockCount <= 0)
    {
        plugs[kOutputPlug]->SendStreamState(clock + count, stream_state::kStatic);
    }
}
