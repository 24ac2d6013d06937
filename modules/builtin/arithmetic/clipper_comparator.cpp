/*
 * Implements "Clipper" and "Comparator". Each module's InputStateChanged reads its inputs' stream
 * states, picks the process routine that later calls get and sends a state derived from them on
 * its output. Per-sample routines run through forEachSampleInGroups with a group-of-four form and
 * a single-sample form of the same rule, and read each input through Stream or Constant, so one
 * template covers both streaming and static inputs. When no input streams, RunOnce writes a single
 * value over the range and hands off to countDownBlockThenSleep.
 */
#include "modules/builtin/arithmetic/clipper_comparator.h"

#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/sample_groups.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

using namespace sample_groups;

namespace
{
// High is tested first, so a sample above high gives high even when low is above high: with high
// 0.2 and low 0.5, x 0.3 gives 0.2 while x 0.1 gives 0.5. A NaN sample fails both compares and
// passes through.
inline float clip(float x, float high, float low)
{
    if (x > high)
        return high;
    return low > x ? low : x;
}

// Applies the lower limit first and lets high win where x is above it, which gives each lane the
// scalar clip's result, also when low is above high.
inline Float4 clip(Float4 x, Float4 high, Float4 low)
{
    const Float4 limitedBelow = low > x ? low : x;
    return x > high ? high : limitedBelow;
}

// The same as clip where low is not above high (the usual case): a sample above high is then its own
// lower limit, so the choice can look at the limited value, a minimum instead of a compare and blend.
struct OrderedLimits
{
    Float4 high;
    Float4 low;
    Float4 operator()(Float4 x) const
    {
        const Float4 limitedBelow = low > x ? low : x;
        // With low not above high this also matches clip for NaN: a NaN x fails low > x, stays NaN
        // and then fails high < NaN.
        return high < limitedBelow ? high : limitedBelow;
    }
};

// Runs a per-sample comparison over the range: a > b gives `high`, else `low`.
template <typename ReadA, typename ReadB>
void compareRange(float* out, int32_t count, float high, float low, ReadA a, ReadB b)
{
    const Float4 high4 = splat(high);
    const Float4 low4 = splat(low);
    forEachSampleInGroups(
        count, [&](int32_t i) { store(out + i, a.group(i) > b.group(i) ? high4 : low4); },
        [&](int32_t i) { out[i] = a.sample(i) > b.sample(i) ? high : low; });
}

// Reads a streaming input; callers pass a pointer already at the range's first sample, so i counts
// from zero.
struct Stream
{
    const float* samples;
    Float4 group(int32_t i) const { return load(samples + i); }
    float sample(int32_t i) const { return samples[i]; }
};

// Holds a static input's value, which callers take from the range's first sample, for every group
// and every sample.
struct Constant
{
    float value;
    Float4 group(int32_t) const { return splat(value); }
    float sample(int32_t) const { return value; }
};

template <typename High, typename Low>
void clipRange(float* out, const float* x, int32_t count, High high, Low low)
{
    forEachSampleInGroups(
        count, [&](int32_t i) { store(out + i, clip(load(x + i), high.group(i), low.group(i))); },
        [&](int32_t i) { out[i] = clip(x[i], high.sample(i), low.sample(i)); });
}
} // namespace

// --- "Clipper" --------------------------------------------------------------------------------

ug_base* ug_clipper::CreateInstance()
{
    return new ug_clipper();
}

void ug_clipper::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal In", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &signal_);
    AddPinDescription(pins, nullptr, u"Hi Limit", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Clips any input signal above this voltage", &high_);
    AddPinDescription(pins, nullptr, u"Lo Limit", DIR_IN, DT_VOLTS, u"-2", u"-100, 0, 0, -10",
                      PF_NONLINEAR_AUDIO_INPUT, u"Clips any input signal below this voltage", &low_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
}

int32_t ug_clipper::Start()
{
    // Starts with the routine that reads every input per sample, which is right for any input
    // states until InputStateChanged picks another.
    processRoutine = static_cast<ProcessRoutine>(&ug_clipper::ClipStream);
    return ug_base::Start();
}

void ug_clipper::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t /*state*/)
{
    const int32_t s = std::max({plugs[0]->streamState, plugs[1]->streamState, plugs[2]->streamState});
    // Limits below streaming are held values, which lets the signal be clipped with limits read
    // once per range.
    const bool fixedLimits =
        std::max(plugs[1]->streamState, plugs[2]->streamState) < stream_state::kStreaming;
    // Any streaming input needs a per-sample routine, and a streaming limit selects ClipStream
    // even when the signal is held.
    if (s > stream_state::kSingleValue)
    {
        processRoutine = fixedLimits ? static_cast<ProcessRoutine>(&ug_clipper::ClipWithinFixedLimits)
                                     : static_cast<ProcessRoutine>(&ug_clipper::ClipStream);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_clipper::RunOnce);
    }
    plugs[3]->SendStreamState(time, s);
}

void ug_clipper::ClipStream(int32_t start, int32_t count)
{
    clipRange(output_ + start, signal_ + start, count, Stream{high_ + start}, Stream{low_ + start});
}

void ug_clipper::ClipWithinFixedLimits(int32_t start, int32_t count)
{
    // A static limit holds one value over the range: a new value comes as an event, which starts a
    // range of its own.
    const float high = high_[start];
    const float low = low_[start];
    // The minimum in OrderedLimits needs low not above high: with high 2 V and low 5 V, a 1 V
    // sample must give 5 V by clip, but the minimum would give 2 V.
    if (low > high)
    {
        clipRange(output_ + start, signal_ + start, count, Constant{high}, Constant{low});
        return;
    }
    const float* x = signal_ + start;
    float* out = output_ + start;
    const OrderedLimits limit{splat(high), splat(low)};
    forEachSampleInGroups(
        count, [&](int32_t i) { store(out + i, limit(load(x + i))); },
        [&](int32_t i) { out[i] = clip(x[i], high, low); });
}

void ug_clipper::RunOnce(int32_t start, int32_t count)
{
    // Every input is held, so the first sample of each gives the one value for the whole range.
    std::fill_n(output_ + start, count, clip(signal_[start], high_[start], low_[start]));
    countDownBlockThenSleep(*this, count);
}

// --- "Comparator" -----------------------------------------------------------------------------

namespace
{
// Plug indices follow the order in which DescribePins adds the pins.
enum ComparatorPlug : int32_t
{
    kInputA = 0,
    kInputB = 1,
    kOutput = 2,
    kHighLevel = 3,
    kLowLevel = 4,
};
} // namespace

ug_base* ug_comparator::CreateInstance()
{
    return new ug_comparator();
}

void ug_comparator::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Input A", DIR_IN, DT_VOLTS, u"8", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"The 2 inputs are compared.  The output goes either high or low depending", &inputA_);
    AddPinDescription(pins, nullptr, u"Input B", DIR_IN, DT_VOLTS, u"8", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &inputB_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    // The levels are float values in volts in highVolts_ and lowVolts_, with no buffer; the
    // routines scale them by 0.1 to samples.
    AddPinDescription(pins, &highVolts_, u"Hi Out Val", DIR_IN, DT_FLOAT, u"5", u"", 0, u"", nullptr);
    AddPinDescription(pins, &lowVolts_, u"Lo Out Val", DIR_IN, DT_FLOAT, u"-5", u"", 0, u"", nullptr);
}

void ug_comparator::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    const int32_t sA = plugs[kInputA]->streamState;
    const int32_t sB = plugs[kInputB]->streamState;
    int32_t s = std::max(sA, sB);
    if (s > stream_state::kSingleValue)
    {
        // Some input streams here, so a held Input B means Input A is the streaming one, and the
        // reverse.
        if (sB < stream_state::kStreaming)
            processRoutine = static_cast<ProcessRoutine>(&ug_comparator::CompareAStreaming);
        else if (sA < stream_state::kStreaming)
            processRoutine = static_cast<ProcessRoutine>(&ug_comparator::CompareBStreaming);
        else
            processRoutine = static_cast<ProcessRoutine>(&ug_comparator::CompareBothStreaming);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_comparator::RunOnce);
        // A new level changes the output although both inputs stay static: modules downstream must
        // hear of it.
        if (input->index == kHighLevel || input->index == kLowLevel)
            s = stream_state::kSingleValue;
    }
    plugs[kOutput]->SendStreamState(time, s);
}

void ug_comparator::CompareBothStreaming(int32_t start, int32_t count)
{
    // The levels are scaled on every call, so 5 V gives 0.5 and a new level while an input streams
    // takes effect without a change of routine.
    compareRange(output_ + start, count, highVolts_ * 0.1f, lowVolts_ * 0.1f, Stream{inputA_ + start},
                 Stream{inputB_ + start});
}

void ug_comparator::CompareAStreaming(int32_t start, int32_t count)
{
    compareRange(output_ + start, count, highVolts_ * 0.1f, lowVolts_ * 0.1f, Stream{inputA_ + start},
                 Constant{inputB_[start]});
}

void ug_comparator::CompareBStreaming(int32_t start, int32_t count)
{
    compareRange(output_ + start, count, highVolts_ * 0.1f, lowVolts_ * 0.1f, Constant{inputA_[start]},
                 Stream{inputB_ + start});
}

void ug_comparator::RunOnce(int32_t start, int32_t count)
{
    // Both inputs are held: one compare of their first samples decides the level for the whole
    // range.
    const float level = inputA_[start] > inputB_[start] ? highVolts_ * 0.1f : lowVolts_ * 0.1f;
    std::fill_n(output_ + start, count, level);
    countDownBlockThenSleep(*this, count);
}
