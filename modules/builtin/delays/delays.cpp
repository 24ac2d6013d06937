/*
 * A delay line. `Start` sizes the line buffer once, from the longest delay the "Delay Time" pin
 * could ask for. `SetUpLine` sets the delay in samples and clears the line. `ChooseRoutine` picks
 * one of eight `Process` variants by interpolation and by whether modulation and feedback stream,
 * or `Silence` when the line or a buffer is missing. Once the input stops streaming, `RunOut`
 * keeps processing until the output has stayed zero for a block plus the delay, then sleeps.
 * `ug_delay2` shares all of this, with `centre_` set to 1 and its own modulation defaults.
 */
#include "modules/builtin/delays/delays.h"

#include "engine/util/float_to_int.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace
{
// Plug indices, in the order `DescribeDelayPins` adds the pins.
enum DelayPlug : int32_t
{
    kSignalIn = 0,
    kModulation = 1,
    kSignalOut = 2,
    kDelayTime = 3,
    kInterpolate = 4,
    kFeedback = 5,
};

constexpr float kMaxSeconds = 10.0f;
} // namespace

ug_delay::ug_delay()
{
    // Until `Start` chooses a routine, the output is zeros.
    processRoutine = static_cast<ProcessRoutine>(&ug_delay::Silence);
}

ug_base* ug_delay::CreateInstance()
{
    return new ug_delay();
}

void ug_delay::DescribePins(PinDescriptionList& pins)
{
    // Modulation from -5 to +5, with a default delay of 0.25 s.
    DescribeDelayPins(pins, u"5", u"5,-5,5,-5", u"Varies the delay time dynamically ( -5V to +5V )", u"0.25");
}

void ug_delay::DescribeDelayPins(PinDescriptionList& pins, std::u16string_view modulationDefault,
                                 std::u16string_view modulationMetadata, std::u16string_view modulationHelp,
                                 std::u16string_view delayTimeDefault)
{
    // The audio pins are bound through the last argument to buffer pointers, and the parameter
    // pins through the second argument to fields.
    AddPinDescription(pins, nullptr, u"Signal In", DIR_IN, DT_VOLTS, u"", u"", PF_LINEAR_INPUT, u"", &input_);
    AddPinDescription(pins, nullptr, u"Modulation", DIR_IN, DT_VOLTS, modulationDefault, modulationMetadata,
                      PF_NONLINEAR_AUDIO_INPUT, modulationHelp, &modulation_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
    AddPinDescription(pins, &delayTime_, u"Delay Time (secs)", DIR_IN, DT_FLOAT, delayTimeDefault, u"",
                      PF_MINIMISED, u"Max delay time in Seconds. Limited to maximum 10s.", nullptr);
    AddPinDescription(pins, &interpolate_, u"Interpolate Output", DIR_IN, DT_BOOL, u"0", u"", PF_MINIMISED,
                      u"Provides smoother modulation of delay time, but increases CPU load", nullptr);
    AddPinDescription(pins, nullptr, u"Feedback", DIR_IN, DT_VOLTS, u"0", u"10,0,10,0",
                      PF_NONLINEAR_AUDIO_INPUT, u"", &feedback_);
}

int32_t ug_delay::Start()
{
    ug_base::Start();
    // The line is made only on the first `Start`; later starts keep its size.
    if (!line_)
    {
        // The clamp keeps the +2 below from overflowing. One extra slot is the ring's `delay +
        // 1`-th, and the other is the guard copy that interpolation reads at `read + 1`.
        maxDelay_ = std::min(SamplesFor(LongestTimeAsked()), std::numeric_limits<int32_t>::max() - 2);
        line_.reset(new (std::nothrow) float[static_cast<size_t>(maxDelay_) + 2]);
        // If the allocation fails, `maxDelay_` is 0 and `ChooseRoutine` falls back to `Silence`.
        if (!line_)
            maxDelay_ = 0;
    }
    SetUpLine();
    plugs[kSignalOut]->SendStreamState(clock, stream_state::kStreaming);
    ChooseRoutine();
    return 0;
}

void ug_delay::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    if (input->index == kDelayTime)
    {
        // A new delay time clears the line and restarts the ring, but the routine stays as it is.
        SetUpLine();
        return;
    }
    ChooseRoutine();
    if (input->index == kSignalIn)
    {
        // Restarts the run-out countdown: one block plus the delay, so the echo tail can flush
        // out.
        blockCount = audioMaster->BlockSize() + delaySamples_;
        plugs[kSignalOut]->SendStreamState(time, stream_state::kStreaming);
    }
}

float ug_delay::LongestTimeAsked() const
{
    const PlugList& sources = plugs[kDelayTime]->connections;
    if (sources.empty())
        return delayTime_;
    const UPlug* source = sources.front();
    // A single source from a default-setter module, with a value pointer, can only give that
    // value. Any other source could send anything, so the line is sized for the 10 s cap.
    if (sources.size() == 1 && (source->owner->flags & module_flags::kDefaultSetter) && source->valuePointer)
        return *static_cast<const float*>(source->valuePointer);
    return kMaxSeconds;
}

int32_t ug_delay::SamplesFor(float seconds) const
{
    const float sampleRate = SampleRate();
    const int32_t samples = truncToInt32(sampleRate * seconds);
    // Zero or negative times become 1 sample.
    if (samples <= 0)
        return 1;
    // At 48000 Hz, 12 s is 576000 samples, more than 480000, so 480000 is returned.
    if (static_cast<float>(samples) > kMaxSeconds * sampleRate)
        return truncToInt32(sampleRate) * static_cast<int32_t>(kMaxSeconds);
    return samples;
}

void ug_delay::SetUpLine()
{
    // The delay is kept between 1 and `maxDelay_`.
    delaySamples_ = std::max(std::min(SamplesFor(delayTime_), maxDelay_), 1);
    length_ = delaySamples_ + 1;
    // Zeroes `length_ + 1` slots, counting the guard slot at `line[length_]`.
    if (line_)
        std::fill_n(line_.get(), length_ + 1, 0.0f);
    lastOutput_ = 0.0f;
    writeIndex_ = 0;
    blockCount = audioMaster->BlockSize() + delaySamples_;
}

void ug_delay::ChooseRoutine()
{
    ProcessRoutine routine = static_cast<ProcessRoutine>(&ug_delay::Silence);
    if (line_ && input_ && modulation_ && feedback_)
    {
        // Indexed by [interpolate][modulation streams][feedback streams].
        static constexpr ProcessRoutine kRoutines[2][2][2] = {
            {{static_cast<ProcessRoutine>(&ug_delay::Process<false, false, false>),
              static_cast<ProcessRoutine>(&ug_delay::Process<false, false, true>)},
             {static_cast<ProcessRoutine>(&ug_delay::Process<false, true, false>),
              static_cast<ProcessRoutine>(&ug_delay::Process<false, true, true>)}},
            {{static_cast<ProcessRoutine>(&ug_delay::Process<true, false, false>),
              static_cast<ProcessRoutine>(&ug_delay::Process<true, false, true>)},
             {static_cast<ProcessRoutine>(&ug_delay::Process<true, true, false>),
              static_cast<ProcessRoutine>(&ug_delay::Process<true, true, true>)}},
        };
        const bool modulationStreams = plugs[kModulation]->streamState == stream_state::kStreaming;
        const bool feedbackStreams = plugs[kFeedback]->streamState == stream_state::kStreaming;
        // `interpolate_` picks the first index; the stream states of modulation and feedback pick
        // the other two.
        routine = kRoutines[interpolate_][modulationStreams][feedbackStreams];
    }
    // A streaming input runs the routine directly; otherwise `RunOut` wraps it to detect when the
    // tail has ended.
    if (plugs[kSignalIn]->streamState == stream_state::kStreaming)
    {
        processRoutine = routine;
    }
    else
    {
        runOutRoutine_ = routine;
        processRoutine = static_cast<ProcessRoutine>(&ug_delay::RunOut);
    }
}

void ug_delay::RunOut(int32_t start, int32_t count)
{
    (this->*runOutRoutine_)(start, count);
    const float* out = output_ + start;
    // Any nonzero output sample restarts the countdown.
    if (std::any_of(out, out + count, [](float sample) { return sample != 0.0f; }))
    {
        blockCount = audioMaster->BlockSize() + delaySamples_;
        return;
    }
    blockCount -= count;
    if (blockCount <= 0)
    {
        // After a full block plus the delay of silent output, the module sleeps and announces a
        // single value at the end of this block.
        processRoutine = &ug_base::SleepWhenIdle;
        plugs[kSignalOut]->SendStreamState(clock + count, stream_state::kSingleValue);
    }
}

void ug_delay::Silence(int32_t start, int32_t count)
{
    // Without an output buffer there is nothing to zero.
    if (output_)
        std::fill_n(output_ + start, count, 0.0f);
}

template <bool Interpolate, bool ModulationStreams, bool FeedbackStreams>
void ug_delay::Process(int32_t start, int32_t count)
{
    float* line = line_.get();
    const int32_t length = length_;
    const auto delay = static_cast<float>(delaySamples_);
    // Always 1, since `length` is `delaySamples_ + 1`.
    const auto offsetBase = static_cast<float>(length - delaySamples_);
    int32_t readOffset = 1;
    float fraction = 0.0f;
    auto setOffset = [&](float modulation)
    {
        // Reading `readOffset` slots ahead of the write slot reaches back `length - readOffset`
        // samples. With a delay of 100 and `centre_ - modulation` at 0.5, the offset is 51, which
        // is 50 samples back; at 0 the offset is 1, the full delay.
        const float offset = (centre_ - modulation) * delay + offsetBase;
        readOffset = truncToInt32(offset);
        // Offsets below 1 pin to the full delay, and offsets of `length` or more pin to the sample
        // just written; neither case interpolates.
        if (readOffset <= 0)
        {
            readOffset = 1;
            fraction = 0.0f;
        }
        else if (readOffset < length)
        {
            fraction = offset - static_cast<float>(readOffset);
        }
        else
        {
            readOffset = length;
            fraction = 0.0f;
        }
    };
    if constexpr (!ModulationStreams)
        setOffset(modulation_[start]);
    // Used when feedback does not stream; read once, at the block's first sample.
    const float staticFeedback = feedback_[start];

    int32_t write = writeIndex_;
    float last = lastOutput_;
    for (int32_t i = start; i < start + count; ++i)
    {
        if constexpr (ModulationStreams)
            setOffset(modulation_[i]);
        const float feedback = FeedbackStreams ? feedback_[i] : staticFeedback;
        // A non-finite sample would go round the line for ever: silence is written in its place.
        const float written = input_[i] + feedback * last;
        line[write] = std::isfinite(written) ? written : 0.0f;
        // `line[length]` mirrors `line[0]`, so an interpolated read at `length - 1` finds its
        // neighbour.
        if (write == 0)
            line[length] = line[0];
        int32_t read = write + readOffset;
        // `write` is at most `length - 1` and `readOffset` at most `length`, so a single wrap
        // brings `read` back into range.
        if (read >= length)
            read -= length;
        if constexpr (Interpolate)
            last = line[read] + (line[read + 1] - line[read]) * fraction;
        else
            last = line[read];
        output_[i] = last;
        if (++write == length)
            write = 0;
    }
    // The write slot and the last output carry over to the next block; feedback needs the last
    // output.
    writeIndex_ = write;
    lastOutput_ = last;
}

// --- "Delay2" ---------------------------------------------------------------------------------

ug_delay2::ug_delay2()
{
    // `Delay2` sets the centre to 1; the modulation it then reads is subtracted from this.
    centre_ = 1.0f;
}

ug_base* ug_delay2::CreateInstance()
{
    return new ug_delay2();
}

void ug_delay2::DescribePins(PinDescriptionList& pins)
{
    // Modulation from 0 to 10, with a default delay of 1 s.
    DescribeDelayPins(pins, u"10", u"10,0,10,0", u"Varies the delay time dynamically ( 0 to 10V )", u"1.0");
}
