/*
 * Holds several small signal modules, each of which picks its processRoutine from the stream
 * states of its inputs. A quantiser rounds the signal to a step or passes it straight through. A
 * random source ramps to a new value on each trigger, and a sample and hold latches "Audio" on
 * rising edges of "Hold". Two modules detect or clear denormals by bit pattern, one produces a
 * fixed 1 kHz sine, and a peak follower tracks the level with separate attack and decay. Where
 * inputs are static, several of these run once or settle, then send their output's new stream
 * state and sleep.
 */
#include "modules/builtin/arithmetic/small_signal.h"

#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/sample_groups.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace sample_groups;

// --- "Quantiser" ------------------------------------------------------------------------------

namespace
{
// Steps below this (10 nV) are taken as this.
constexpr float kSmallestStep = 1e-9f;
// Quotients this large are whole numbers already, or too large for an integer.
constexpr float kIntegerLimit = 2147483648.0f;

float quantise(float signal, float step)
{
    // Example with step 0.5: 0.3 gives (0.3 + 0.25) / 0.5 = 1.1, floored to 1, so 0.5; -0.3 gives
    // -0.1, floored to -1, so -0.5. Halves round upward.
    const float s = std::max(step, kSmallestStep);
    float y = (signal + 0.5f * s) / s;
    // Quotients at or past 2^31 skip the floor, and so does NaN, which fails the comparison.
    if (std::fabs(y) < kIntegerLimit)
        y = std::floor(y);
    return y * s;
}
} // namespace

ug_base* ug_quantiser::CreateInstance()
{
    return new ug_quantiser();
}

void ug_quantiser::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal In", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &input1_);
    AddPinDescription(pins, nullptr, u"Step Size", DIR_IN, DT_VOLTS, u"1", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Quantisation step size in Volts", &input2_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
}

ug_quantiser::Float4 ug_quantiser::Combine(Float4 signal, Float4 step)
{
    Float4 out{};
    for (int32_t k = 0; k < 4; ++k)
        out[k] = quantise(signal[k], step[k]);
    return out;
}

void ug_quantiser::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    UPlug* signal = plugs[0];
    UPlug* step = plugs[1];
    // A static step that is 0, negative or NaN (the negated comparison catches NaN) leaves a
    // streaming signal unchanged: the output copies the input and streams.
    if (signal->streamState == stream_state::kStreaming && step->streamState < stream_state::kStreaming &&
        !(step->CurrentSample() > 0.0f))
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_quantiser::PassThrough);
        plugs[2]->SendStreamState(time, stream_state::kStreaming);
        return;
    }
    // quantise(0, s) is 0 for any step, as floor(0.5) is 0, so a static 0 signal gives a constant
    // output whatever the step does.
    if (signal->streamState < stream_state::kStreaming && signal->CurrentSample() == 0.0f)
    {
        ChooseRoutine(time, stream_state::kSingleValue);
        return;
    }
    ug_math_base::InputStateChanged(time, input, state);
}

void ug_quantiser::PassThrough(int32_t start, int32_t count)
{
    copyWholeGroups(output_ + start, input1_ + start, count);
}

// --- "random" ---------------------------------------------------------------------------------

namespace
{
// rand() x this maps 0..32767 onto 0..1 (0 to 10 V).
constexpr float kRandomScale = 3.0518509e-5f;
} // namespace

int32_t ug_random::Generator::Next()
{
    // Bits 16 to 30 of the state give 0 to 32767; the unsigned state wraps modulo 2^32.
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fffu);
}

ug_base* ug_random::CreateInstance()
{
    return new ug_random();
}

void ug_random::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &trigger_, u"Trigger in", DIR_IN, DT_BOOL, u"1", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"", nullptr);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &ramp_.buffer);
}

int32_t ug_random::Start()
{
    ug_base::Start();
    // The Output plug's storage is ramp_.buffer, set in DescribePins.
    ramp_.output = plugs[1];
    ramp_.StartLinearAtZero(audioMaster->BlockSize());

    void* memory = nullptr;
    int32_t mustInitialise = 0;
    // When the shared block is obtained, a nonzero mustInitialise builds a Generator seeded with 1
    // in it; otherwise the generator already there is used. If the call fails, the module falls
    // back to its own generator.
    if (ObtainSharedMemory(u"random generator", memory, SampleRate(), static_cast<int32_t>(sizeof(Generator)),
                           mustInitialise, false) == 0)
    {
        generator_ = mustInitialise ? new (memory) Generator{1} : static_cast<Generator*>(memory);
    }
    else
    {
        generator_ = &ownGenerator_;
    }
    processRoutine = &ug_base::SleepWhenIdle;
    return 0;
}

void ug_random::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    // Only trigger updates count. A value is drawn on each update while the trigger is true, and
    // once at time 0 whatever the trigger, so the output has a value from the start.
    if (input != plugs[0] || !(trigger_ || time == 0))
        return;
    // Example: 32767 × kRandomScale is 1.0 (10 V) and 0 gives 0 V; the ramp heads to that target.
    ramp_.SetTarget(time, static_cast<float>(generator_->Next()) * kRandomScale, 0);
    processRoutine = static_cast<ProcessRoutine>(&ug_random::RenderRamp);
}

void ug_random::RenderRamp(int32_t start, int32_t count)
{
    // Once RenderAndHold reports it has finished, the module sleeps until an input changes.
    if (ramp_.RenderAndHold(start, count))
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_random::Resume()
{
    ug_base::Resume();
    ramp_.RestartHold(audioMaster->BlockSize());
}

// --- "Sample and Hold" ------------------------------------------------------------------------

ug_base* ug_sample_hold::CreateInstance()
{
    return new ug_sample_hold();
}

void ug_sample_hold::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Audio", DIR_IN, DT_VOLTS, u"8", u"", PF_LINEAR_INPUT, u"", &audio_);
    AddPinDescription(pins, nullptr, u"Hold", DIR_IN, DT_VOLTS, u"8", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Freezes input signal on leading edge", &hold_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
}

int32_t ug_sample_hold::Start()
{
    processRoutine = static_cast<ProcessRoutine>(&ug_sample_hold::Process);
    return ug_base::Start();
}

void ug_sample_hold::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // The output changes only where "Hold" rises, so it streams only while "Hold" does.
    if (input == plugs[1])
        plugs[2]->SendStreamState(time, state);
    if (plugs[0]->streamState == stream_state::kStreaming ||
        plugs[1]->streamState == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_sample_hold::Process);
    }
    else
    {
        // Both inputs static: RefreshBlockSize comes first, then RunOnce processes and leaves
        // countDownBlockThenSleep to put the module to sleep.
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_sample_hold::RunOnce);
    }
}

void ug_sample_hold::Process(int32_t start, int32_t count)
{
    const float* audio = audio_ + start;
    const float* hold = hold_ + start;
    float* out = output_ + start;
    // On locals: the compiler must assume the output may alias the members.
    bool gate = gate_;
    float held = held_;
    const auto oneSample = [&](int32_t i)
    {
        // A NaN "Hold" sample counts as low, both here and in the SSE comparison.
        const bool high = hold[i] > 0.0f;
        // A non-finite sample is held as 0, so that the output does not stay non-finite until the next rise.
        if (high && !gate)
            held = std::isfinite(audio[i]) ? audio[i] : 0.0f;
        gate = high;
        out[i] = held;
    };
    int32_t i = 0;
#if defined(__SSE2__)
    // Rises are rare: a group of four without one writes the held value at once; a group with one
    // runs sample by sample.
    for (; i + 4 <= count; i += 4)
    {
        const int highs = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(hold + i), _mm_setzero_ps()));
        // Example: with the gate low, hold 0, 1, 1, 0 gives highs 0110 and highBefore 1100, so
        // highs & ~highBefore is 0010, a rise at sample 1, and the group runs sample by sample.
        // With the gate high and all four high, no rise is found.
        const int highBefore = (highs << 1) | (gate ? 1 : 0); // bit k: the sample before sample k
        if ((highs & ~highBefore) == 0)
        {
            _mm_storeu_ps(out + i, _mm_set1_ps(held));
            // Bit 3 is the group's last sample, which becomes the gate for the next group.
            gate = (highs & 8) != 0;
            continue;
        }
        for (int32_t k = i; k < i + 4; ++k)
            oneSample(k);
    }
#endif
    for (; i < count; ++i)
        oneSample(i);
    // Written back so that the next block continues the edge detection and the held value.
    gate_ = gate;
    held_ = held;
}

void ug_sample_hold::RunOnce(int32_t start, int32_t count)
{
    Process(start, count);
    countDownBlockThenSleep(*this, count);
}

// --- "Denormal Detector", "Denormal Cleaner" --------------------------------------------------

namespace
{
constexpr uint32_t kExponentAndTopMantissa = 0x7ff00000u; // bits 20 to 30
constexpr uint32_t kLowMantissa = 0x000fffffu;            // bits 0 to 19
constexpr float kDenormalFound = 5.0f;                    // 50 V

// The bits are read as integers: the audio thread runs with denormals flushed, and a float
// operation would see such a sample as 0.
template <typename Op> void mapBits(float* out, const float* in, int32_t count, Op op)
{
    // Each sample is read before its result is written, so out and in may be the same buffer.
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, in + i, sizeof bits);
        const uint32_t result = op(bits);
        std::memcpy(out + i, &result, sizeof result);
    }
}
} // namespace

ug_base* ug_denormal_detect::CreateInstance()
{
    return new ug_denormal_detect();
}

void ug_denormal_detect::ProcessRange(int32_t start, int32_t count)
{
    mapBits(output_ + start, input_ + start, count,
            [](uint32_t bits)
            {
                // The sign is ignored. Example: bits 0x00000001 give 5.0 (50 V), and zero and
                // normal numbers give 0.
                const bool denormal = (bits & kExponentAndTopMantissa) == 0 && (bits & kLowMantissa) != 0;
                return std::bit_cast<uint32_t>(denormal ? kDenormalFound : 0.0f);
            });
}

ug_base* ug_denormal_stop::CreateInstance()
{
    return new ug_denormal_stop();
}

void ug_denormal_stop::ProcessRange(int32_t start, int32_t count)
{
    // Any value with bits 20 to 30 clear, negative ones included, becomes +0; every other pattern
    // passes unchanged, NaN and infinities too.
    mapBits(output_ + start, input_ + start, count,
            [](uint32_t bits) { return (bits & kExponentAndTopMantissa) == 0 ? 0u : bits; });
}

// --- "1 KHz Tone" -----------------------------------------------------------------------------

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kToneRadiansPerSecond = 6283.185307179586; // 2 pi x 1000 Hz
} // namespace

ug_base* ug_test_tone::CreateInstance()
{
    return new ug_test_tone();
}

void ug_test_tone::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"Output Signal",
                      &output_);
}

int32_t ug_test_tone::Start()
{
    processRoutine = static_cast<ProcessRoutine>(&ug_test_tone::Process);
    phase_ = 0.0;
    // Example: at 48000 Hz the step is about 0.1309 radians per sample.
    step_ = kToneRadiansPerSecond / SampleRate();
    ug_base::Start();
    plugs[0]->SendStreamState(clock, stream_state::kStreaming);
    return 0;
}

void ug_test_tone::Process(int32_t start, int32_t count)
{
    float* out = output_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        // The phase advances before the sine, so the first sample is sin(step), not 0; an
        // amplitude of 0.5 is 5 V.
        phase_ += step_;
        out[i] = 0.5f * std::sin(static_cast<float>(phase_));
        // Wrapping keeps the phase near 0 to 2π, so the float given to sin keeps its precision
        // over long runs.
        if (phase_ > kTwoPi)
            phase_ -= kTwoPi;
    }
}

// --- "Peak Follower" --------------------------------------------------------------------------

namespace
{
// Plug indices in DescribePins order.
enum PeakPlug : size_t
{
    kPeakSignal = 0,
    kPeakAttack = 1,
    kPeakDecay = 2,
    kPeakOut = 3,
};

// A static input is reached once the level is this close.
constexpr double kSettled = 1e-6;
// Shorter time constants are taken as this (10 us).
constexpr float kShortestTime = 0.001f;
} // namespace

ug_base* ug_peak_det::CreateInstance()
{
    return new ug_peak_det();
}

void ug_peak_det::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal in", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Input signal", &input_);
    AddPinDescription(pins, nullptr, u"Attack", DIR_IN, DT_VOLTS, u"8", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Rate at which current_level rises to track input level", &attackIn_);
    AddPinDescription(pins, nullptr, u"Decay", DIR_IN, DT_VOLTS, u"7", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Rate at which current_level falls to track input level", &decayIn_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"current_level Signal",
                      &output_);
}

double ug_peak_det::Coefficient(float volts) const
{
    // Not a number counts as the shortest time.
    const float time = volts > kShortestTime ? volts : kShortestTime;
    // Example: 0.8 (the 8 V attack default) at 48000 Hz gives exp(-100 / 38400) ≈ 0.9974, a time
    // constant of 384 samples or 8 ms; so 1.0 stands for 10 ms.
    return std::exp(-100.0 / (static_cast<double>(SampleRate()) * time));
}

float ug_peak_det::Follow(float x, double attack, double decay)
{
    const double a = std::fabs(x);
    const double d = level_ - a;
    // A level at or above |x| falls with the decay coefficient, and a level below it rises with
    // attack. Example: level 0, |x| 1 and attack 0.9974 give 0.0026 after one sample.
    level_ = a + d * (d >= 0.0 ? decay : attack);
    return static_cast<float>(level_);
}

void ug_peak_det::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    // Coefficients of static controls are computed once here; streaming controls are recomputed
    // per sample.
    if (input == plugs[kPeakAttack])
        attack_ = Coefficient(input->CurrentSample());
    else if (input == plugs[kPeakDecay])
        decay_ = Coefficient(input->CurrentSample());

    // Streaming controls take precedence over a streaming signal; with every input static, the
    // level settles toward the input.
    if (plugs[kPeakAttack]->streamState == stream_state::kStreaming ||
        plugs[kPeakDecay]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_peak_det::ProcessCoefficientsStreaming);
    else if (plugs[kPeakSignal]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_peak_det::ProcessSignalStreaming);
    else
        processRoutine = static_cast<ProcessRoutine>(&ug_peak_det::ProcessSettling);
    // The output streams after any input change, until ProcessSettled sends a static state.
    plugs[kPeakOut]->SendStreamState(time, stream_state::kStreaming);
}

void ug_peak_det::ResetRunawayLevel()
{
    // level_ feeds every following sample, so a non-finite level would never recover on its own;
    // it restarts from 0.
    if (!std::isfinite(level_))
        level_ = 0.0;
}

void ug_peak_det::ProcessCoefficientsStreaming(int32_t start, int32_t count)
{
    ResetRunawayLevel();
    for (int32_t i = start; i < start + count; ++i)
        output_[i] = Follow(input_[i], Coefficient(attackIn_[i]), Coefficient(decayIn_[i]));
}

void ug_peak_det::ProcessSignalStreaming(int32_t start, int32_t count)
{
    ResetRunawayLevel();
    for (int32_t i = start; i < start + count; ++i)
        output_[i] = Follow(input_[i], attack_, decay_);
}

void ug_peak_det::ProcessSettling(int32_t start, int32_t count)
{
    ResetRunawayLevel();
    // The input is static here, so the range's first sample stands for all of them.
    const float target = input_[start];
    for (int32_t i = start; i < start + count; ++i)
        output_[i] = Follow(target, attack_, decay_);
    // Within 1e-6 of |target| the level counts as settled; RefreshBlockSize runs before the
    // switch, and ProcessSettled then counts blockCount down.
    if (std::fabs(level_ - std::fabs(target)) < kSettled)
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_peak_det::ProcessSettled);
    }
}

void ug_peak_det::ProcessSettled(int32_t start, int32_t count)
{
    const float level = std::fabs(input_[start]);
    // level_ snaps to the exact |input|, so after a later change the follower starts from that
    // value.
    level_ = level;
    std::fill_n(output_ + start, count, level);
    blockCount -= count;
    if (blockCount <= 0)
    {
        processRoutine = &ug_base::SleepWhenIdle;
        // The static state is sent at the end of this range, once blockCount is used up.
        plugs[kPeakOut]->SendStreamState(clock + count, stream_state::kStatic);
    }
}
