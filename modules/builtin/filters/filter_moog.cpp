// "Moog Filter".
#include "modules/builtin/common/freq_scale_pin.h"
#include "modules/builtin/filters/filter_tables.h"
#include "modules/builtin/filters/filters.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>

namespace
{
// Plug indices follow the order of the AddPinDescription calls in DescribePins, with the frequency
// scale pin last. InputStateChanged and CountDownCheck index plugs with them.
enum MoogPlug : int32_t
{
    kSignalPlug = 0,
    kPitchPlug = 1,
    kResonancePlug = 2,
    kOutputPlug = 3,
    kModePlug = 4,
    kBoostCutPlug = 5,
    kFreqScalePlug = 6,
};

// Once the input stops streaming, CountDownCheck snaps any state smaller than this in magnitude to
// 0.
constexpr float kSettleDistance = 1.5e-6f;
// After each settle test, CountDownCheck waits this many calls. With the countdown at 50, calls 1
// to 50 return early and call 51 tests again.
constexpr int32_t kCheckInterval = 50;
// At 44100 Hz this caps the formula path at 21829.5 Hz. The tables cap their entries at half the
// rate instead.
constexpr float kMaxCutoff = 0.495f; // of the sample rate, for the formula

// Turns a cutoff, given as a fraction of half the sample rate (0..1), into the stage feedback kp.
// A cutoff of 0 gives -1, 0.5 gives 0.4 and 1 gives 1.
float kpOf(float c)
{
    return 3.6f * c - 1.6f * c * c - 1.0f;
}

// The resonance scale grows as kp falls. kp 0.4 gives p 0.7 and a scale of about 1.516; kp 1 gives
// a scale of 1.
float scaleOf(float kp)
{
    const float p = (kp + 1.0f) * 0.5f;
    return std::exp((1.0f - p) * 1.386249f);
}

// The cubic limiter of the last stage; a step that would flip the sign gives 0.
inline float limit(float y)
{
    const float limited = y - y * y * y * (1.0f / 6.0f);
    // Sign flips begin past the square root of 6. y = 3 gives 3 - 4.5 = -1.5, so 0 is returned; y
    // = 1 gives about 0.833.
    if ((y > 0.0f && limited < 0.0f) || (y < 0.0f && limited > 0.0f))
        return 0.0f;
    return limited;
}
} // namespace

ug_base* ug_filter_biquad::CreateInstance()
{
    return new ug_filter_biquad();
}

void ug_filter_biquad::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &signal_);
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable",
                      &pitch_);
    AddPinDescription(pins, nullptr, u"Resonance", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Emphasises the Cutoff frequency", &resonance_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    AddPinDescription(pins, &mode_, u"Mode", DIR_IN, DT_ENUM, u"0", u"4 Pole LP", PF_PRIVATE,
                      u"Not used at present", nullptr);
    AddPinDescription(pins, nullptr, u"Boost/Cut", DIR_IN, DT_VOLTS, u"0", u"10,-10,10,-10",
                      PF_PRIVATE | PF_NONLINEAR_AUDIO_INPUT,
                      u"For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &boostCut_);
    addFreqScalePin(pins, &freqScale_, PF_MINIMISED | PF_NONLINEAR_AUDIO_INPUT);
}

int32_t ug_filter_biquad::Start()
{
    const float sampleRate = SampleRate();
    // Entry i's cutoff fraction is 2 min(entryHz(i), rate/2) / rate, so it never exceeds 1. At
    // 44100 Hz, entry 256 (440 Hz) gives about 0.01995.
    auto tableC = [sampleRate](int32_t i)
    { return static_cast<float>(2.0 * std::min(filter_tables::entryHz(i), 0.5 * sampleRate) / sampleRate); };
    // Both tables are keyed by sample rate and may be null. When they are, CoefficientsFor uses
    // the formula instead.
    scaleTable_ = filter_tables::attach(*this, u"Moog LP Scale", true,
                                        [&](int32_t i) { return scaleOf(kpOf(tableC(i))); });
    kpTable_ = filter_tables::attach(*this, u"Moog LP kp", true, [&](int32_t i) { return kpOf(tableC(i)); });
    processRoutine = static_cast<ProcessRoutine>(&ug_filter_biquad::FilterStreaming);
    ug_base::Start();
    // Clears the four stages and the fed-back input, so the first block starts from rest.
    x1_ = y1_ = y2_ = y3_ = y4_ = 0.0f;
    return 0;
}

ug_filter_biquad::Coefficients ug_filter_biquad::CoefficientsFor(float pitch) const
{
    Coefficients k{};
    // Tables serve only frequency scale 0 with a non-negative pitch, and a pitch above 1 reads
    // entry 512. A negative pitch, NaN, the per-kHz scale or a missing table takes the formula,
    // where limitHz turns a negative or NaN frequency into 0 Hz and so gives kp -1.
    if (pitch >= 0.0f && freqScale_ == 0 && kpTable_ && scaleTable_)
    {
        const float v = std::min(pitch, 1.0f);
        k.kp = filter_tables::lookup(kpTable_, v);
        k.scale = filter_tables::lookup(scaleTable_, v);
    }
    else
    {
        const float sampleRate = SampleRate();
        const float hz =
            filter_tables::limitHz(filter_tables::pitchToHz(pitch, freqScale_ != 0), kMaxCutoff * sampleRate);
        k.kp = kpOf(2.0f * hz / sampleRate);
        k.scale = scaleOf(k.kp);
    }
    // Setting 2p = kp + 1 gives each stage of Step unity gain at DC: y = 2p x - kp y solves to y =
    // x.
    k.p = (k.kp + 1.0f) * 0.5f;
    return k;
}

void ug_filter_biquad::SetCoefficients(float pitch, float resonance)
{
    const Coefficients k = CoefficientsFor(pitch);
    kp_ = k.kp;
    p_ = k.p;
    scale_ = k.scale;
    // This is the feedback gain for Step. Resonance 0.5 with scale 1.516 gives r_ of about 0.758.
    r_ = resonance * k.scale;
}

void ug_filter_biquad::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    const int32_t index = input->index;
    // Whichever of the three inputs changed, both pitch and resonance are read from their current
    // samples.
    if (index == kPitchPlug || index == kResonancePlug || index == kFreqScalePlug)
        SetCoefficients(plugs[kPitchPlug]->CurrentSample(), plugs[kResonancePlug]->CurrentSample());
    if (index == kSignalPlug)
        plugs[kOutputPlug]->SendStreamState(time, stream_state::kStreaming);
    // Per-sample coefficients are needed while either control streams; otherwise the values set
    // above stay fixed.
    if (plugs[kPitchPlug]->streamState == stream_state::kStreaming ||
        plugs[kResonancePlug]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_biquad::FilterStreaming);
    else
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_biquad::FilterFixed);
    settled_ = false;
    // The output buffer still shows the time before the change: the next check must not take it for
    // a settled output.
    checkCountdown_ = std::max(checkCountdown_, 1);
}

bool ug_filter_biquad::CountDownCheck(int32_t start)
{
    // This runs on every call, before the countdown. Any infinite or NaN state clears all five
    // values.
    if (!std::isfinite(y4_) || !std::isfinite(x1_ + y1_ + y2_ + y3_))
        x1_ = y1_ = y2_ = y3_ = y4_ = 0.0f;
    if (--checkCountdown_ >= 0)
        return false;
    checkCountdown_ = kCheckInterval;
    // Nothing is tested once settled or while the signal still streams, and the next test comes
    // kCheckInterval calls later.
    if (settled_ || plugs[kSignalPlug]->streamState == stream_state::kStreaming)
        return false;
    // Snapping happens only when the stored input x1_ is tiny. Each stage below the distance is
    // then zeroed on its own.
    if (std::fabs(x1_) < kSettleDistance)
    {
        x1_ = 0.0f;
        for (float* y : {&y1_, &y2_, &y3_})
        {
            if (std::fabs(*y) < kSettleDistance)
                *y = 0.0f;
        }
        // A tiny nonzero y4_ with a zero input sample is cleared and the block still runs. The
        // flat-output test waits for a later check.
        if (std::fabs(y4_) < kSettleDistance && y4_ != 0.0f && signal_[start] == 0.0f)
        {
            y4_ = 0.0f;
            return false;
        }
    }
    // The filter is settled only when every sample of the whole output buffer, from index 0,
    // equals the first one.
    const int32_t blockSize = audioMaster->BlockSize();
    const float first = output_[0];
    if (!std::all_of(output_, output_ + blockSize, [first](float s) { return s == first; }))
        return false;
    settled_ = true;
    // Declares the output static at the current clock and hands processing to SleepWhenIdle;
    // returning true makes the caller skip this block.
    plugs[kOutputPlug]->SendStreamState(clock, stream_state::kStatic);
    processRoutine = &ug_base::SleepWhenIdle;
    return true;
}

inline float ug_filter_biquad::Step(float x)
{
    const float g = x - r_ * y4_;
    // The four stages run in series. Each one mixes its new and previous input, scaled by p, and
    // subtracts kp times its own previous output.
    const float y1 = (g + x1_) * p_ - kp_ * y1_;
    const float y2 = (y1 + y1_) * p_ - kp_ * y2_;
    const float y3 = (y2 + y2_) * p_ - kp_ * y3_;
    const float y4 = (y3 + y3_) * p_ - kp_ * y4_;
    x1_ = g;
    y1_ = y1;
    y2_ = y2;
    y3_ = y3;
    // Only the last stage is limited, and the limited value is both stored and returned.
    y4_ = limit(y4);
    return y4_;
}

void ug_filter_biquad::FilterStreaming(int32_t start, int32_t count)
{
    if (CountDownCheck(start))
        return;
    const float* x = signal_ + start;
    const float* p = pitch_ + start;
    const float* q = resonance_ + start;
    float* out = output_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        // Coefficients follow the pitch and resonance buffers sample by sample.
        SetCoefficients(p[i], q[i]);
        out[i] = Step(x[i]);
    }
}

void ug_filter_biquad::FilterFixed(int32_t start, int32_t count)
{
    if (CountDownCheck(start))
        return;
    const float* x = signal_ + start;
    float* out = output_ + start;
    // Uses the coefficients last set by InputStateChanged.
    for (int32_t i = 0; i < count; ++i)
        out[i] = Step(x[i]);
}
