#include "engine/master/oversampler_io.h"

#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/master/sinc_kernel.h"
#include "engine/master/ug_oversampler.h"
#include "engine/util/datatypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The passband edge of the elliptic low-pass, as a part of the decimated rate's Nyquist frequency.
constexpr double kEllipticCutoff = 0.46;
// A settling filter counts as settled once its output and its state change by no more than this part
// of their size from one sample to the next (-80 dB: above the float filter's own noise, which keeps
// a constant's output moving by up to about 2e-5 of its level at factor 16); sizes below
// kSettleFloor count as kSettleFloor, so that a signal decaying toward zero settles too.
constexpr float kSettleTolerance = 0.0001f;
constexpr float kSettleFloor = 0.001f;
// Unchanged outputs in a row that end the settling (or all of a call's, when fewer).
constexpr int32_t kSettledRun = 20;

bool changed(float now, float before)
{
    return std::fabs(now - before) >
           kSettleTolerance * std::max({std::fabs(now), std::fabs(before), kSettleFloor});
}

// Every section's state stands still: what it stores of one sample is what it stored of the one
// before.
bool standsStill(const BiquadCascade& cascade)
{
    for (int32_t i = 0; i < cascade.sectionCount; ++i)
    {
        const BiquadSection& section = cascade.sections[static_cast<size_t>(i)];
        if (changed(section.w1, section.w2))
            return false;
    }
    return true;
}
} // namespace

// ---- Common part ----

ug_oversampler_io::ug_oversampler_io()
{
    flags |= module_flags::kPolyphonicAggregator;
}

void ug_oversampler_io::AttachTo(ug_oversampler* oversampler, int32_t factor)
{
    oversampler_ = oversampler;
    factor_ = std::max(factor, 1);
}

UPlug* ug_oversampler_io::AddMirrorPlug(UPlug* outer)
{
    auto* plug = new UPlug(this, *outer);
    plug->direction = outer->direction == DIR_OUT ? DIR_IN : DIR_OUT;
    AddPlug(plug);
    plug->CreateStorage();
    outerPlugs_.push_back(outer);
    counters_.push_back(-1);
    PlugAdded();
    return plug;
}

void ug_oversampler_io::BindOuterPlug(size_t index, UPlug* outer)
{
    if (outerPlugs_.size() <= index)
    {
        outerPlugs_.resize(index + 1, nullptr);
        counters_.resize(index + 1, -1);
    }
    outerPlugs_[index] = outer;
}

void ug_oversampler_io::Advance(int32_t sampleCount)
{
    const int32_t advanced = sampleCount + phase_;
    parentPosition_ += advanced / factor_;
    phase_ = advanced % factor_;
}

void ug_oversampler_io::SendInitialValue(UPlug& plug, int64_t time)
{
    static constexpr uint8_t kZeros[8] = {};
    switch (plug.datatype)
    {
    case DT_MIDI:
    case DT_VOLTS:
        return;
    case DT_ENUM:
    case DT_FLOAT:
    case DT_INT:
        plug.SendValue(time, 4, kZeros);
        return;
    case DT_DOUBLE:
    case DT_INT64:
        plug.SendValue(time, 8, kZeros);
        return;
    case DT_BOOL:
        plug.SendValue(time, 1, kZeros);
        return;
    default:
        plug.SendValue(time, 0, nullptr);
        return;
    }
}

// ---- "in" ----

void CubicHistory::Interpolate(const float* x, int32_t count, int32_t phase, int32_t factor, float* line,
                               float* out)
{
    // The window w[i] = line[4 + i]: the last 8 parent samples, then the parent samples of this call.
    const int32_t consumed = (phase + count) / factor;
    std::copy(samples.begin(), samples.end(), line);
    std::copy(x, x + consumed, line + samples.size());

    const double scale = 1.0 / factor;
    int32_t q = phase;
    const float* w = line + 4;
    for (int32_t k = 0; k < count; ++k)
    {
        const double f = q * scale;
        const double t = w[-1];
        const double m = w[0];
        const double u = w[1];
        const double h = w[2];
        out[k] = static_cast<float>(
            m + 0.5 * f * ((u - t) + f * ((2.0 * t - 5.0 * m + 4.0 * u - h) + f * (3.0 * (m - u) + h - t))));
        if (++q == factor)
        {
            q = 0;
            ++w;
        }
    }
    std::copy(line + consumed, line + consumed + samples.size(), samples.begin());
}

int32_t ug_oversampler_in::Start()
{
    ug_oversampler_io::Start();
    const int32_t blockSize = RefreshBlockSize();
    histories_.assign(plugs.size(), CubicHistory{});
    line_.assign(static_cast<size_t>(blockSize) + 8, 0.0f);
    std::fill(counters_.begin(), counters_.end(), -1);
    settleCount_ = 4 * factor_ + blockSize + 16;
    phase_ = 0;
    processRoutine = static_cast<ProcessRoutine>(&ug_oversampler_in::Interpolate);
    return 0;
}

void ug_oversampler_in::PlugAdded()
{
    if (flags & module_flags::kStarted)
        histories_.emplace_back();
}

void ug_oversampler_in::MarkPolyphonicUpstream()
{
    if (oversampler_)
        oversampler_->MarkPolyphonicUpstream();
}

void ug_oversampler_in::RestartCountdowns()
{
    phase_ = 0;
    for (int32_t& counter : counters_)
    {
        if (counter > 0)
            counter = settleCount_;
    }
}

void ug_oversampler_in::DispatchEvent(const TimedEvent* event)
{
    UPlug* plug = PlugAt(event->pinIndex);
    switch (event->kind)
    {
    case event_kind::kPinValue:
    case event_kind::kMidi:
        if (plug)
            plug->SendValue(event->timestamp + latency, event->size, event->Data());
        return;
    case event_kind::kStreaming:
        if (plug)
        {
            plug->SendStreamState(event->timestamp, stream_state::kStreaming);
            counters_[static_cast<size_t>(plug->index)] = -1;
        }
        return;
    case event_kind::kNotStreaming:
        // The interpolator still has the last parent samples to play out: the inner side streams on
        // until they have passed.
        if (plug)
        {
            plug->SendStreamState(event->timestamp, stream_state::kStreaming);
            counters_[static_cast<size_t>(plug->index)] = settleCount_;
        }
        return;
    case event_kind::kStart:
        ug_base::DispatchEvent(event);
        for (UPlug* own : plugs)
            SendInitialValue(*own, 0);
        return;
    default:
        ug_base::DispatchEvent(event);
        return;
    }
}

void ug_oversampler_in::Interpolate(int32_t blockPosition, int32_t sampleCount)
{
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* plug = plugs[i];
        int32_t& counter = counters_[i];
        if (plug->datatype != DT_VOLTS || counter == 0)
            continue;
        const USampBlock* source = outerPlugs_[i]->SampleBlock();
        if (!source)
            continue;
        const int32_t count = counter < 1 ? sampleCount : std::min(counter, sampleCount);
        histories_[i].Interpolate(source->samples + parentPosition_, count, phase_, factor_, line_.data(),
                                  plug->SampleBlock()->samples + blockPosition);
        if (counter > 0)
        {
            counter -= count;
            if (counter < 1)
            {
                counter = 0;
                plug->SendStreamState(clock + count, stream_state::kSingleValue);
            }
        }
    }
    Advance(sampleCount);
}

// ---- "out" ----

void ug_oversampler_out::SetFilter(int32_t filter)
{
    filter_ = filter;
    latency = IsFir() ? SincKernelShapeFor(filter_, factor_).delay : factor_;
}

bool ug_oversampler_out::IsFir() const
{
    return filter_ > kLastEllipticFilter;
}

int32_t ug_oversampler_out::EllipticOrder() const
{
    return IsFir() ? 0 : std::clamp(filter_, kEllipticMinOrder, kEllipticMaxOrder);
}

int32_t ug_oversampler_out::Start()
{
    const int32_t blockSize = RefreshBlockSize();
    states_.assign(plugs.size(), PlugState::kStreaming);
    lastOutputs_.assign(plugs.size(), 0.0f);
    std::fill(counters_.begin(), counters_.end(), -1);
    phase_ = 0;
    if (IsFir())
    {
        const SincKernelShape shape = SincKernelShapeFor(filter_, factor_);
        kernel_ = AttachSincKernel(*this, filter_, factor_);
        tapCount_ = kernel_ ? shape.tapCount : 0;
        lead_ = shape.lead;
        // Room for the window of the last output of a call, counted back from the newest sample.
        ringLength_ = tapCount_ + lead_ + blockSize + factor_ + 4;
        rings_.assign(plugs.size(), std::vector<float>(2 * static_cast<size_t>(ringLength_), 0.0f));
        written_.assign(plugs.size(), 0);
    }
    else
    {
        design_ = DesignEllipticLowPass(EllipticOrder(), kEllipticCutoff / static_cast<double>(factor_));
        cascades_.assign(plugs.size(), design_);
    }
    return ug_oversampler_io::Start();
}

void ug_oversampler_out::PlugAdded()
{
    if ((flags & module_flags::kStarted) == 0)
        return;
    states_.push_back(PlugState::kStreaming);
    lastOutputs_.push_back(0.0f);
    if (IsFir())
    {
        rings_.emplace_back(2 * static_cast<size_t>(ringLength_), 0.0f);
        written_.push_back(0);
    }
    else
    {
        cascades_.push_back(design_);
    }
}

void ug_oversampler_out::Forward(const TimedEvent& event, int32_t kind)
{
    UPlug* outer = OuterPlug(static_cast<size_t>(event.pinIndex));
    if (!outer)
        return;
    const int64_t time = oversampler_->OuterTime(event.timestamp);
    switch (kind)
    {
    case event_kind::kPinValue:
    case event_kind::kMidi:
        outer->SendValue(time, event.size, event.Data());
        break;
    case event_kind::kStreaming:
        outer->SendStreamState(time, stream_state::kStreaming);
        break;
    default:
        outer->SendStreamState(time, stream_state::kSingleValue);
        break;
    }
}

void ug_oversampler_out::DispatchEvent(const TimedEvent* event)
{
    const auto pin = static_cast<size_t>(event->pinIndex);
    switch (event->kind)
    {
    case event_kind::kPinValue:
    case event_kind::kMidi:
    {
        // Values keep step with the audio, which the filter delays by the module's own latency.
        if (UPlug* outer = OuterPlug(pin))
            outer->SendValue(oversampler_->OuterTime(event->timestamp + latency), event->size, event->Data());
        return;
    }
    case event_kind::kStreaming:
        if (pin < states_.size())
            states_[pin] = PlugState::kStreaming;
        Forward(*event, event_kind::kStreaming);
        return;
    case event_kind::kNotStreaming:
        // The outer plug streams on while the filter rings out; it turns to a single value once the
        // filter has settled (RunIir, RunFir). The FIR has settled once its whole window holds the
        // input's last value: the output of the inner sample lead + N after the stop at the earliest.
        if (pin < states_.size())
        {
            states_[pin] = PlugState::kSettling;
            if (IsFir())
                counters_[pin] = (tapCount_ + lead_ + factor_ - 1) / factor_ + 1;
        }
        Forward(*event, event_kind::kStreaming);
        return;
    case event_kind::kStart:
        processRoutine = IsFir() ? static_cast<ProcessRoutine>(&ug_oversampler_out::RunFir)
                                 : static_cast<ProcessRoutine>(&ug_oversampler_out::RunIir);
        for (UPlug* outer : outerPlugs_)
            SendInitialValue(*outer, 0);
        return;
    default:
        ug_base::DispatchEvent(event);
        return;
    }
}

void ug_oversampler_out::Hold(size_t plug, float* outer, int32_t first, int32_t count)
{
    const float value = lastOutputs_[plug];
    int32_t held = counters_[plug];
    if (held < count)
    {
        states_[plug] = PlugState::kStill;
        // The outputs end at the held-th outer sample of this call.
        const int64_t parentStart = oversampler_->OuterTime(clock + (factor_ - phase_) % factor_);
        outerPlugs_[plug]->SendStreamState(parentStart + held, stream_state::kSingleValue);
    }
    else
    {
        held = count;
    }
    std::fill(outer + first, outer + first + held, value);
    counters_[plug] -= held;
}

ug_oversampler_out::Outputs ug_oversampler_out::OutputsOf(int32_t sampleCount) const
{
    const int32_t firstOutput = (factor_ - phase_) % factor_;
    const int32_t count = sampleCount > firstOutput ? (sampleCount - firstOutput - 1) / factor_ + 1 : 0;
    return {firstOutput, count, parentPosition_ + (phase_ + firstOutput) / factor_};
}

void ug_oversampler_out::RunIir(int32_t blockPosition, int32_t sampleCount)
{
    // Outputs are the filter's output at the first inner sample of each parent sample's group.
    const Outputs span = OutputsOf(sampleCount);
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* plug = plugs[i];
        if (plug->datatype != DT_VOLTS || states_[i] == PlugState::kStill)
            continue;
        const USampBlock* input = plug->SampleBlock();
        USampBlock* output = outerPlugs_[i]->SampleBlock();
        if (!input || !output)
            continue;
        const float* x = input->samples + blockPosition;
        float* y = output->samples;
        if (states_[i] == PlugState::kHolding)
        {
            Hold(i, y, span.firstIndex, span.count);
            continue;
        }
        BiquadCascade& cascade = cascades_[i];
        int32_t next = span.firstIndex;
        int32_t q = phase_;
        for (int32_t k = 0; k < sampleCount; ++k)
        {
            const float filtered = cascade.Run(x[k]);
            if (q == 0)
                y[next++] = filtered;
            if (++q == factor_)
                q = 0;
        }
        // Settled on the filter's own state, not on the input's value (the even orders pass DC at
        // -1 dB, and the float filter lands a little off its exact level): the last outputs (21 or
        // more in a row, or all of the call's) no longer change and neither does any section.
        float previous = lastOutputs_[i];
        int32_t run = 0;
        for (int32_t k = span.firstIndex; k < next; ++k)
        {
            run = changed(y[k], previous) ? kSettledRun : run - 1;
            previous = y[k];
        }
        lastOutputs_[i] = previous;
        if (states_[i] == PlugState::kSettling && run < 0 && standsStill(cascade))
        {
            states_[i] = PlugState::kHolding;
            counters_[i] = blockCount;
        }
    }
    Advance(sampleCount);
}

void ug_oversampler_out::RunFir(int32_t blockPosition, int32_t sampleCount)
{
    const Outputs span = OutputsOf(sampleCount);
    const int64_t length = ringLength_;
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* plug = plugs[i];
        if (plug->datatype != DT_VOLTS || !kernel_)
            continue;
        const USampBlock* input = plug->SampleBlock();
        USampBlock* output = outerPlugs_[i]->SampleBlock();
        if (!input || !output)
            continue;
        const float* x = input->samples + blockPosition;
        float* y = output->samples;
        const int64_t start = written_[i];
        written_[i] += sampleCount;
        if (states_[i] == PlugState::kStill)
            continue;
        if (states_[i] == PlugState::kHolding)
        {
            Hold(i, y, span.firstIndex, span.count);
            continue;
        }

        float* ring = rings_[i].data();
        for (int32_t k = 0; k < sampleCount; ++k)
        {
            const auto at = static_cast<size_t>((start + k) % length);
            ring[at] = x[k];
            ring[at + static_cast<size_t>(length)] = x[k];
        }
        // The output of inner sample t sees, at the kernel's centre, the sample that entered
        // lead + N / 2 (the module's latency) inner samples before t: its window starts at
        // t - lead - N and ends just before t - lead.
        for (int32_t n = 0; n < span.count; ++n)
        {
            const int64_t t = start + span.firstOutput + int64_t{n} * factor_;
            const int64_t windowStart = ((t - lead_ - tapCount_) % length + length) % length;
            const float* window = ring + windowStart;
            // Four running sums (the tap count is a multiple of 4), so that the compiler can keep
            // them in one vector register.
            float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t k = 0; k < tapCount_; k += 4)
            {
                sums[0] += kernel_[k] * window[k];
                sums[1] += kernel_[k + 1] * window[k + 1];
                sums[2] += kernel_[k + 2] * window[k + 2];
                sums[3] += kernel_[k + 3] * window[k + 3];
            }
            y[span.firstIndex + n] = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        }
        if (span.count > 0)
            lastOutputs_[i] = y[span.firstIndex + span.count - 1];
        if (states_[i] == PlugState::kSettling)
        {
            counters_[i] -= span.count;
            if (counters_[i] <= 0)
            {
                states_[i] = PlugState::kHolding;
                counters_[i] = blockCount;
            }
        }
    }
    Advance(sampleCount);
}
