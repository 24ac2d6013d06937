/*
 * Implements the "Pan", "X-Mix" and "VCA" modules on top of the shared tables of gain_curves.h.
 * Start attaches the tables on the building thread. Each InputStateChanged then recomputes the
 * cached static gains when a control input turns static or changes while static, picks a process
 * routine from the stream states of the inputs, and sends the new output stream states.
 * ug_cross_fade derives from ug_pan and reuses its SelectLaw, LawGains, law pointers and gain
 * fields, with its own ComputeStaticGains, routines and pass-through via BlockLender. ug_vca keeps
 * the last static output it sent so it can skip resending an unchanged 0.
 */
#include "modules/builtin/mixing/pan_xmix_vca.h"

#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/classic_module_flags.h"
#include "modules/builtin/common/sample_groups.h"
#include "modules/builtin/mixing/gain_curves.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

using namespace gain_curves;
using namespace sample_groups;

namespace
{
// Listed in the order of the FadeLaw values 0, 1, 2, which SelectLaw and LawGains compare against.
constexpr std::u16string_view kFadeLaws = u"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
constexpr std::u16string_view kFadeLawHelp = u"Chooses different cross fade laws";
constexpr std::u16string_view kPositionMetadata = u"5,-5,5,-5";

// Plug indexes.
enum PanPlug : size_t
{
    // Each plug enum follows the order of the AddPinDescription calls in its DescribePins, so the
    // two must change together.
    kPanInput = 0,
    kPanPosition = 1,
    kPanLeft = 2,
    kPanRight = 3,
    kPanVolume = 4,
    kPanFadeLaw = 5,
};

enum CrossFadePlug : size_t
{
    kInputA = 0,
    kInputB = 1,
    kMix = 2,
    kMixOut = 3,
    kMixFadeLaw = 4,
};

enum VcaPlug : size_t
{
    kVcaSignal = 0,
    kVcaVolume = 1,
    kVcaOutput = 2,
    kVcaResponse = 3,
};

// The position of a pan or mix sample: 0.5 - sample, limited to 0..1.
float positionOf(float sample)
{
    // Examples: a pan sample of -0.5 (-5 V) gives 1, so left gain 1; +0.5 gives 0, so right gain
    // 1; 0.2 (2 V) gives 0.3. std::clamp passes a not-a-number sample through unchanged.
    return std::clamp(0.5f - sample, 0.0f, 1.0f);
}

bool reachedByPolyphony(const ug_base& module, size_t plug)
{
    // Checks the plug count first, so a plug index past the list reads as not polyphonic.
    return module.plugs.size() > plug && (module.plugs[plug]->flags & plug_flags::kReachedByPolyphony);
}

// A static input whose value is exactly 0.
bool staticAtZero(const UPlug* input)
{
    // Every state below kStreaming counts as static; the exact compare also matches -0.
    return input->streamState < stream_state::kStreaming && input->CurrentSample() == 0.0f;
}

// A VCA with a static non-zero signal stands for its output by this value until the output is
// computed, so that any such event sends the output again (a static 0 is sent only once).
constexpr float kNonZeroSignalMarker = 8.888889e8f;
} // namespace

// --- "Pan" ------------------------------------------------------------------------------------

ug_base* ug_pan::CreateInstance()
{
    return new ug_pan();
}

void ug_pan::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Input", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT,
                      u"Audio signal input", &input_);
    AddPinDescription(pins, nullptr, u"Pan", DIR_IN, DT_VOLTS, u"0", kPositionMetadata,
                      PF_NONLINEAR_AUDIO_INPUT, u"-5V = Left, +5V = Right", &pan_);
    AddPinDescription(pins, nullptr, u"Left Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &left_);
    AddPinDescription(pins, nullptr, u"Right Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &right_);
    AddPinDescription(pins, nullptr, u"Volume", DIR_IN, DT_VOLTS, u"8", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the Volume of the input signal. 10 V = original volume, 0 V = silence",
                      &volume_);
    // "Fade Law" binds its value to fadeLaw_ instead of a buffer; its default "1" is Equal Power.
    AddPinDescription(pins, &fadeLaw_, u"Fade Law", DIR_IN, DT_ENUM, u"1", kFadeLaws, PF_MINIMISED,
                      kFadeLawHelp, nullptr);
}

int32_t ug_pan::Start()
{
    // The tables must be attached before SelectLaw, which copies one of these pointers into law_.
    equalPower_ = attachEqualPowerLaw(*this);
    sinEqualPower_ = attachSinEqualPowerLaw(*this);
    dbCurve_ = attachDbCurve(*this);
    SelectLaw();
    return ug_base::Start();
}

void ug_pan::SelectLaw()
{
    // Equal Power takes the sine table; Sqr Root and Equal Intensity take the square root table,
    // which LawGains never reads for Equal Intensity.
    law_ = fadeLaw_ == kEqualPower ? sinEqualPower_ : equalPower_;
}

void ug_pan::LawGains(float a, float& left, float& right) const
{
    // Example at a = 0.5: Equal Intensity gives 0.5 and 0.5, while both tables give about 0.7071
    // per side (sin(pi/4) and sqrt(0.5)). At a = 1 a table gives 1 on the left and entry 0, which
    // is 0, on the right.
    if (fadeLaw_ == kEqualIntensity)
    {
        left = a;
        right = 1.0f - a;
    }
    else
    {
        left = lawAt(law_, a);
        right = lawAt(law_, 1.0f - a);
    }
}

void ug_pan::ComputeStaticGains()
{
    LawGains(positionOf(plugs[kPanPosition]->CurrentSample()), leftGain_, rightGain_);
    // Example: the default volume 0.8 (8 V) reads "db Curve" at entry 320; 1.0 reads entry 400.
    const float volume = volumeAt(dbCurve_, plugs[kPanVolume]->CurrentSample());
    leftGain_ *= volume;
    rightGain_ *= volume;
}

void ug_pan::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // The law must change before ComputeStaticGains below so the gains use the new table.
    if (input == plugs[kPanFadeLaw])
        SelectLaw();
    // While "Pan" or "Volume" streams, ProcessGainsStreaming computes gains per sample and
    // leftGain_ and rightGain_ go stale until the input turns static again.
    if ((input == plugs[kPanPosition] || input == plugs[kPanVolume] || input == plugs[kPanFadeLaw]) &&
        state < stream_state::kStreaming)
        ComputeStaticGains();

    const int32_t inputState = plugs[kPanInput]->streamState;
    const int32_t positionState = plugs[kPanPosition]->streamState;
    const int32_t volumeState = plugs[kPanVolume]->streamState;
    int32_t out = std::max({inputState, positionState, volumeState});
    // Each output is a product with that static 0, so the output holds one value even when other
    // inputs stream.
    if (staticAtZero(plugs[kPanInput]) || staticAtZero(plugs[kPanVolume]))
        out = stream_state::kSingleValue;

    int32_t leftState = out;
    int32_t rightState = out;
    if (out < stream_state::kStreaming)
    {
        // A fully static output is written once per block by RunOnce, then the module sleeps.
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_pan::RunOnce);
    }
    else if (positionState == stream_state::kStreaming || volumeState == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_pan::ProcessGainsStreaming);
    }
    else
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_pan::ProcessInputStreaming);
        // A silent side stays silent while only the input moves.
        if (leftGain_ == 0.0f)
            leftState = stream_state::kSingleValue;
        if (rightGain_ == 0.0f)
            rightState = stream_state::kSingleValue;
    }
    // Both states are sent on every input event, changed or not.
    plugs[kPanLeft]->SendStreamState(time, leftState);
    plugs[kPanRight]->SendStreamState(time, rightState);
}

void ug_pan::ProcessGainsStreaming(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    const float* pan = pan_ + start;
    const float* volume = volume_ + start;
    float* left = left_ + start;
    float* right = right_ + start;
    // Used for every sample without SSE2, and handed to forEachSampleInGroups with the group
    // routine; both must give the same result for a sample.
    const auto oneSample = [&](int32_t i)
    {
        float leftGain;
        float rightGain;
        LawGains(positionOf(pan[i]), leftGain, rightGain);
        const float signal = in[i] * volumeAt(dbCurve_, volume[i]);
        left[i] = leftGain * signal;
        right[i] = rightGain * signal;
    };
#if defined(__SSE2__)
    // Groups of four, each lane the arithmetic of oneSample.
    const __m128 zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    // The law choice is taken once per call and applies to every lane.
    const bool intensity = fadeLaw_ == kEqualIntensity;
    forEachSampleInGroups(
        count,
        [&](int32_t i)
        {
            // std::clamp's order of tests: not a number and -0 pass through.
            const __m128 a = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(half, _mm_loadu_ps(pan + i))));
            const __m128 leftGain = intensity ? a : lawAt4(law_, a);
            const __m128 rightGain = intensity ? _mm_sub_ps(one, a) : lawAt4(law_, _mm_sub_ps(one, a));
            const __m128 signal =
                _mm_mul_ps(_mm_loadu_ps(in + i), volumeAt4(dbCurve_, _mm_loadu_ps(volume + i)));
            _mm_storeu_ps(left + i, _mm_mul_ps(leftGain, signal));
            _mm_storeu_ps(right + i, _mm_mul_ps(rightGain, signal));
        },
        oneSample);
#else
    for (int32_t i = 0; i < count; ++i)
        oneSample(i);
#endif
}

void ug_pan::ProcessInputStreaming(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    float* left = left_ + start;
    float* right = right_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        // Valid only because this routine is chosen while position and volume are static, when
        // ComputeStaticGains has set both gains.
        left[i] = in[i] * leftGain_;
        right[i] = in[i] * rightGain_;
    }
}

void ug_pan::RunOnce(int32_t start, int32_t count)
{
    // The input is static here, so its first sample stands for the whole range.
    const float in = input_[start];
    std::fill_n(left_ + start, count, in * leftGain_);
    std::fill_n(right_ + start, count, in * rightGain_);
    countDownBlockThenSleep(*this, count);
}

bool ug_pan::HasPolyphonicNonlinearInput()
{
    // A per-voice gain times a per-voice signal is not linear in the signal.
    return reachedByPolyphony(*this, kPanInput) &&
           (reachedByPolyphony(*this, kPanPosition) || reachedByPolyphony(*this, kPanVolume));
}

// --- "X-Mix" ----------------------------------------------------------------------------------

ug_cross_fade::ug_cross_fade()
{
    // The routines below write in whole groups of four via forEachWholeGroup and copyWholeGroups.
    flags |= classic_flags::kSimdOverwritesBufferEnd | module_flags::kFollowsLentBlocks;
}

ug_base* ug_cross_fade::CreateInstance()
{
    return new ug_cross_fade();
}

void ug_cross_fade::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Input A", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &inputA_);
    AddPinDescription(pins, nullptr, u"Input B", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &inputB_);
    AddPinDescription(pins, nullptr, u"Mix", DIR_IN, DT_VOLTS, u"0", kPositionMetadata,
                      PF_NONLINEAR_AUDIO_INPUT, u"Varies the mix from +5V - Input A, to -5V - Input B",
                      &mix_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
    AddPinDescription(pins, &fadeLaw_, u"Fade Law", DIR_IN, DT_ENUM, u"1", kFadeLaws, PF_MINIMISED,
                      kFadeLawHelp, nullptr);
}

int32_t ug_cross_fade::Start()
{
    // Runs ug_pan::Start, which attaches both law tables and "db Curve" and selects the law from
    // fadeLaw_; the lender is bound to "Signal Out" afterwards.
    const int32_t result = ug_pan::Start();
    lender_.Bind(*this, plugs[kMixOut]);
    return result;
}

void ug_cross_fade::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    // A lent slice needs no computing, so the process routine is skipped for it.
    if (lender_.LendForSlice(passedInput_, sampleCount))
        return;
    ug_base::ProcessSubBlock(blockPosition, sampleCount);
}

void ug_cross_fade::ComputeStaticGains()
{
    // No volume here. leftGain_ weights "Input B" and rightGain_ "Input A": a mix of +0.5 gives
    // position 0, so gains 0 and 1, "Input A" only.
    LawGains(positionOf(plugs[kMix]->CurrentSample()), leftGain_, rightGain_);
}

UPlug* ug_cross_fade::PassedInput() const
{
    // A streaming "Mix" changes the gains per sample, so no input can be passed on.
    if (plugs[kMix]->streamState == stream_state::kStreaming)
        return nullptr;
    // B x 0 + A x 1 is A bit for bit only for a finite B and an A other than -0: passing A on gives
    // what a mix at +5 V means, "Input A" exactly, whatever B holds.
    if (leftGain_ == 0.0f && rightGain_ == 1.0f && plugs[kInputA]->streamState == stream_state::kStreaming)
        return plugs[kInputA];
    if (rightGain_ == 0.0f && leftGain_ == 1.0f && plugs[kInputB]->streamState == stream_state::kStreaming)
        return plugs[kInputB];
    return nullptr;
}

void ug_cross_fade::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input == plugs[kMixFadeLaw])
        SelectLaw();
    if ((input == plugs[kMix] || input == plugs[kMixFadeLaw]) && state < stream_state::kStreaming)
        ComputeStaticGains();

    // Output is never below kSingleValue; the cast keeps the initializer list one type with
    // streamState.
    int32_t out = std::max({plugs[kInputA]->streamState, plugs[kInputB]->streamState,
                            static_cast<int8_t>(stream_state::kSingleValue)});
    // Recomputed on every event, since it depends on both gains and both input states.
    passedInput_ = PassedInput();
    // Only a pass-through slice may lend (which a slice with an event due takes back first).
    routineRunsSlice = passedInput_ == nullptr;
    if (passedInput_)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_cross_fade::PassThrough);
    }
    else if (plugs[kMix]->streamState == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_cross_fade::ProcessMixStreaming);
        // A streaming "Mix" makes the output stream even when both inputs are static.
        out = stream_state::kStreaming;
    }
    else if (out == stream_state::kStreaming)
    {
        // A static input's weighted value is one number for the whole range.
        if (plugs[kInputA]->streamState < stream_state::kStreaming)
            processRoutine = static_cast<ProcessRoutine>(&ug_cross_fade::ProcessOneInputStreaming<false>);
        else if (plugs[kInputB]->streamState < stream_state::kStreaming)
            processRoutine = static_cast<ProcessRoutine>(&ug_cross_fade::ProcessOneInputStreaming<true>);
        else
            processRoutine = static_cast<ProcessRoutine>(&ug_cross_fade::ProcessInputsStreaming);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_cross_fade::RunOnce);
    }
    plugs[kMixOut]->SendStreamState(time, out);
}

// The law arguments 0.5 - mix and 0.5 + mix are position a and 1 - a without clamping; lawAt
// clamps them, so the sum equals LawGains' weights. Example: mix 0.5 gives B x lawAt(0) = B x 0
// and A x lawAt(1) = A x 1.
void ug_cross_fade::ProcessMixStreaming(int32_t start, int32_t count)
{
    const float* a = inputA_ + start;
    const float* b = inputB_ + start;
    const float* mix = mix_ + start;
    float* out = output_ + start;
#if defined(__SSE2__)
    // Whole groups, each lane the per-sample arithmetic below.
    const __m128 half = _mm_set1_ps(0.5f);
    if (fadeLaw_ == kEqualIntensity)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        forEachWholeGroup(
            count,
            [&](int32_t i)
            {
                // std::clamp's order of tests: not a number and -0 pass through.
                const __m128 position =
                    _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(half, _mm_loadu_ps(mix + i))));
                _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, position), _mm_loadu_ps(a + i)),
                                                  _mm_mul_ps(position, _mm_loadu_ps(b + i))));
            });
        return;
    }
    forEachWholeGroup(count,
                      [&](int32_t i)
                      {
                          const __m128 m = _mm_loadu_ps(mix + i);
                          _mm_storeu_ps(
                              out + i,
                              _mm_add_ps(_mm_mul_ps(lawAt4(law_, _mm_sub_ps(half, m)), _mm_loadu_ps(b + i)),
                                         _mm_mul_ps(lawAt4(law_, _mm_add_ps(half, m)), _mm_loadu_ps(a + i))));
                      });
#else
    if (fadeLaw_ == kEqualIntensity)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const float position = positionOf(mix[i]);
            out[i] = (1.0f - position) * a[i] + position * b[i];
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        out[i] = lawAt(law_, 0.5f - mix[i]) * b[i] + lawAt(law_, 0.5f + mix[i]) * a[i];
#endif
}

void ug_cross_fade::ProcessInputsStreaming(int32_t start, int32_t count)
{
    const float* a = inputA_ + start;
    const float* b = inputB_ + start;
    float* out = output_ + start;
    // Gains come from ComputeStaticGains, since "Mix" is static whenever this routine runs.
    const Float4 left = splat(leftGain_);
    const Float4 right = splat(rightGain_);
    forEachWholeGroup(count, [&](int32_t i) { store(out + i, load(b + i) * left + load(a + i) * right); });
}

template <bool kAStreams> void ug_cross_fade::ProcessOneInputStreaming(int32_t start, int32_t count)
{
    // The same sums as ProcessInputsStreaming: b x left + a x right, the static side's product the
    // same number on every sample.
    float* out = output_ + start;
    if constexpr (kAStreams)
    {
        const float* a = inputA_ + start;
        // The static input is read once at start and weighted outside the loop.
        const Float4 b = splat(inputB_[start] * leftGain_);
        const Float4 right = splat(rightGain_);
        forEachWholeGroup(count, [&](int32_t i) { store(out + i, b + load(a + i) * right); });
    }
    else
    {
        const float* b = inputB_ + start;
        const Float4 left = splat(leftGain_);
        const Float4 a = splat(inputA_[start] * rightGain_);
        forEachWholeGroup(count, [&](int32_t i) { store(out + i, load(b + i) * left + a); });
    }
}

void ug_cross_fade::PassThrough(int32_t start, int32_t count)
{
    // Any value other than A's plug selects B.
    const float* source = passedInput_ == plugs[kInputA] ? inputA_ : inputB_;
    copyWholeGroups(output_ + start, source + start, count);
}

void ug_cross_fade::RunOnce(int32_t start, int32_t count)
{
    // The same sum as ProcessInputsStreaming, taken once from the first samples of both static
    // inputs.
    std::fill_n(output_ + start, count, inputB_[start] * leftGain_ + inputA_[start] * rightGain_);
    countDownBlockThenSleep(*this, count);
}

bool ug_cross_fade::HasPolyphonicNonlinearInput()
{
    // The output is not linear in an input whose gain moves per voice.
    return reachedByPolyphony(*this, kMix) &&
           (reachedByPolyphony(*this, kInputA) || reachedByPolyphony(*this, kInputB));
}

// --- "VCA" ------------------------------------------------------------------------------------

ug_vca::ug_vca()
{
    // The routines below write in whole groups of four.
    flags |= classic_flags::kSimdOverwritesBufferEnd;
}

ug_base* ug_vca::CreateInstance()
{
    return new ug_vca();
}

void ug_vca::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT,
                      u"Audio Input Signal", &signal_);
    AddPinDescription(pins, nullptr, u"Volume", DIR_IN, DT_VOLTS, u"8", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &volume_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    AddPinDescription(pins, &response_, u"Response Curve", DIR_IN, DT_ENUM, u"1",
                      u"Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
                      u"In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)",
                      nullptr);
}

int32_t ug_vca::Start()
{
    // All three are attached whatever the response, so SelectCurve later only switches pointers.
    truncExp_ = attachTruncExpCurve(*this);
    db_ = attachDbCurve(*this);
    dbOld_ = attachOldDbCurve(*this);
    SelectCurve();
    return ug_base::Start();
}

void ug_vca::SelectCurve()
{
    // Any value outside the list falls to the default and reads as Exponential.
    switch (response_)
    {
    case kDecibelOld:
        curve_ = dbOld_;
        break;
    case kLinear:
        curve_ = nullptr;
        break;
    case kDecibel:
        curve_ = db_;
        break;
    default: // Exponential, and any value outside the list
        curve_ = truncExp_;
        break;
    }
}

// Computed from the formulas directly, not from a table. Example: volume 1.0 (10 V) gives exactly
// 1 under Exponential, Decibel and Linear, which lets InputStateChanged choose PassThrough; volume
// 0.0005 under Exponential gives the curve value times 0.5.
float ug_vca::StaticGain(int16_t response, float volume)
{
    // Volumes at or below 0, and not-a-number volumes, give 0.
    if (!(volume > 0.0f))
        return 0.0f;
    if (response != kLinear)
        volume = std::min(volume, 3.0f); // the curves end at 30 V
    float gain;
    switch (response)
    {
    case kDecibelOld:
        gain = oldDbCurveAt(volume);
        break;
    case kLinear:
        gain = volume;
        break;
    case kDecibel:
        gain = dbCurveAt(volume);
        break;
    default: // Exponential, and any value outside the list
        gain = truncExpCurveAt(volume);
        break;
    }
    // The last 0.01 V fades to silence.
    if (volume < 0.001f)
        gain *= 1000.0f * volume;
    return gain;
}

void ug_vca::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    UPlug* signal = plugs[kVcaSignal];
    UPlug* volume = plugs[kVcaVolume];
    UPlug* output = plugs[kVcaOutput];
    if (input == plugs[kVcaResponse])
    {
        SelectCurve();
        // The gain is recomputed from the current volume sample even if "Volume" streams, where it
        // stays unused.
        staticGain_ = StaticGain(response_, volume->CurrentSample());
    }
    else if (input == volume && state < stream_state::kStreaming)
    {
        staticGain_ = StaticGain(response_, volume->CurrentSample());
    }

    int32_t out = std::max(signal->streamState, volume->streamState);
    float staticOut = kNonZeroSignalMarker;
    // A static zero signal gives a zero output whatever the volume does.
    if (signal->streamState < stream_state::kStreaming && signal->CurrentSample() == 0.0f)
    {
        out = stream_state::kSingleValue;
        staticOut = 0.0f;
    }
    // A static volume that is not above 0 silences the output even while the signal streams.
    const bool silenced = volume->streamState < stream_state::kStreaming && !(volume->CurrentSample() > 0.0f);
    if (silenced)
        staticOut = 0.0f;

    if (out == stream_state::kStreaming && !silenced)
    {
        if (volume->streamState == stream_state::kStreaming)
            processRoutine = curve_ ? static_cast<ProcessRoutine>(&ug_vca::ProcessVolumeStreaming)
                                    : static_cast<ProcessRoutine>(&ug_vca::ProcessLinearVolumeStreaming);
        else if (staticGain_ == 1.0f)
            processRoutine = static_cast<ProcessRoutine>(&ug_vca::PassThrough);
        else
            processRoutine = static_cast<ProcessRoutine>(&ug_vca::ProcessStaticGain);
        output->SendStreamState(time, out);
        return;
    }

    processRoutine = static_cast<ProcessRoutine>(&ug_vca::RunOnce);
    // Trace: a static signal 0.3 sends 0.3 x staticGain_ and stores that; the next event starts
    // from the marker, which differs, so it sends again. A static 0 stores 0 and a later 0
    // matches, so nothing is resent. The initial 99999 lets the first static 0 through.
    if (output->streamState == stream_state::kStreaming || staticOut != lastStatic_)
    {
        staticOut = silenced ? 0.0f : signal->CurrentSample() * staticGain_;
        RefreshBlockSize();
        output->SendStreamState(time, stream_state::kSingleValue);
    }
    lastStatic_ = staticOut;
}

void ug_vca::ProcessVolumeStreaming(int32_t start, int32_t count)
{
    const float* in = signal_ + start;
    const float* volume = volume_ + start;
    float* out = output_ + start;
    const float* curve = curve_;
#if defined(__SSE2__)
    // A local copy of curve_ is used by every lane of the loop.
    forEachWholeGroup(count,
                      [&](int32_t i) {
                          _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i),
                                                            volumeAt4(curve, _mm_loadu_ps(volume + i))));
                      });
#else
    forEachWholeGroup(count,
                      [&](int32_t i)
                      {
                          // Four scalar lookups per group keep the same whole-group writes as the
                          // SSE2 path.
                          for (int32_t k = i; k < i + 4; ++k)
                              out[k] = in[k] * volumeAt(curve, volume[k]);
                      });
#endif
}

void ug_vca::ProcessLinearVolumeStreaming(int32_t start, int32_t count)
{
    const float* in = signal_ + start;
    const float* volume = volume_ + start;
    float* out = output_ + start;
    const Float4 zero = splat(0.0f);
    forEachWholeGroup(count,
                      [&](int32_t i)
                      {
                          const Float4 v = load(volume + i);
                          // Volumes below 0 give 0 gain; positive volumes multiply directly, with
                          // no 30 V limit.
                          store(out + i, load(in + i) * (v > zero ? v : zero));
                      });
}

void ug_vca::ProcessStaticGain(int32_t start, int32_t count)
{
    const float* in = signal_ + start;
    float* out = output_ + start;
    const Float4 gain = splat(staticGain_);
    // staticGain_ is valid because the volume is static whenever this routine runs.
    forEachWholeGroup(count, [&](int32_t i) { store(out + i, load(in + i) * gain); });
}

void ug_vca::PassThrough(int32_t start, int32_t count)
{
    copyWholeGroups(output_ + start, signal_ + start, count);
}

void ug_vca::RunOnce(int32_t start, int32_t count)
{
    // The signal is static here, so its first sample stands for the whole range.
    fillWholeGroups(output_ + start, count, signal_[start] * staticGain_);
    countDownBlockThenSleep(*this, count);
}

bool ug_vca::HasPolyphonicNonlinearInput()
{
    // Both must vary per voice for their product to be non-linear.
    return reachedByPolyphony(*this, kVcaSignal) && reachedByPolyphony(*this, kVcaVolume);
}
