// "1 Pole LP" and "1 Pole HP".
#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/freq_scale_pin.h"
#include "modules/builtin/filters/filter_tables.h"
#include "modules/builtin/filters/filters.h"
#include "modules/builtin/filters/one_pole_steps.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Plug indices follow the order in DescribePins, with the frequency scale pin last.
enum OnePolePlug : int32_t
{
    kSignalPlug = 0,
    kPitchPlug = 1,
    kOutputPlug = 2,
    kFreqScalePlug = 3,
};

// FilterFixedThenSettle treats the output as arrived once the state is this close to the constant
// input.
constexpr float kSettleDistance = 1e-6f;
// How long a batch of filters that shared nothing runs without looking for sharing again.
constexpr int32_t kSlicesBetweenLooks = 15;
// The table fill uses the same 0.495 ceiling, so at 44100 Hz no cutoff exceeds 21829.5 Hz.
constexpr float kMaxCutoff = 0.495f; // of the sample rate
} // namespace

ug_filter_1pole::ug_filter_1pole()
{
    flags |= module_flags::kFollowsLentBlocks;
}

ug_base* ug_filter_1pole::CreateInstance()
{
    return new ug_filter_1pole();
}

ug_base* ug_filter_1pole_hp::CreateInstance()
{
    return new ug_filter_1pole_hp();
}

void ug_filter_1pole::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &signal_);
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable",
                      &pitch_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    addFreqScalePin(pins, &freqScale_, PF_MINIMISED | PF_NONLINEAR_AUDIO_INPUT);
}

int32_t ug_filter_1pole::Start()
{
    // StartCallback runs at the current clock and may replace the y_ = 0 set below.
    QueueCallbackEvent(clock, &ug_filter_1pole::StartCallback);
    const float sampleRate = SampleRate();
    // Entry i holds the pole a = exp(-2 pi hz / rate). At 44100 Hz, entry 256 (440 Hz) gives about
    // 0.9392; an a nearer 1 means a lower cutoff.
    table_ = filter_tables::attach(
        *this, u"1 pole l", true,
        [&](int32_t i)
        {
            const double hz = std::min(filter_tables::entryHz(i), 0.495 * sampleRate);
            return static_cast<float>(std::exp(-2.0 * std::numbers::pi * hz / sampleRate));
        });
    processRoutine = static_cast<ProcessRoutine>(&ug_filter_1pole::FilterFixed);
    ug_base::Start();
    y_ = 0.0f;
    return 0;
}

void ug_filter_1pole::StartCallback(ug_base* module, const TimedEvent* /*event*/)
{
    // A constant input starts settled.
    auto* self = static_cast<ug_filter_1pole*>(module);
    // y_ takes the constant input's value. The low pass therefore starts at that level and the
    // high pass (input minus y_) starts at 0.
    if (self->plugs[kSignalPlug]->streamState != stream_state::kStreaming)
        self->y_ = self->plugs[kSignalPlug]->CurrentSample();
}

float ug_filter_1pole::Coefficient(float pitch) const
{
    // The table covers pitches 0 to 1 in the per-octave scale; anything else, NaN included, takes
    // the formula. A negative or NaN frequency becomes 0 Hz, so a = 1 and y_ holds still.
    if (freqScale_ == 0 && pitch >= 0.0f && pitch <= 1.0f && table_)
        return filter_tables::lookup(table_, pitch);
    const float sampleRate = SampleRate();
    const float hz =
        filter_tables::limitHz(filter_tables::pitchToHz(pitch, freqScale_ != 0), kMaxCutoff * sampleRate);
    return std::exp(-2.0f * std::numbers::pi_v<float> * hz / sampleRate);
}

void ug_filter_1pole::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    // a_ is refreshed only when the pitch or frequency scale changes. The streaming routine
    // computes its own coefficient per sample.
    if (input->index == kPitchPlug || input->index == kFreqScalePlug)
        a_ = Coefficient(plugs[kPitchPlug]->CurrentSample());
    if (input->index == kSignalPlug)
        plugs[kOutputPlug]->SendStreamState(time, stream_state::kStreaming);

    // Streaming pitch needs per-sample coefficients. A streaming signal with fixed pitch runs the
    // plain routine, and with both inputs static the filter also watches for settling.
    if (plugs[kPitchPlug]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_1pole::FilterPitchStreaming);
    else if (plugs[kSignalPlug]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_1pole::FilterFixed);
    else
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_1pole::FilterFixedThenSettle);
}

void ug_filter_1pole::RunPitchStreamingBatch(ug_base* const* modules, int32_t count, int32_t start,
                                             int32_t sampleCount)
{
    for (int32_t m = 0; m < count; ++m)
        static_cast<ug_filter_1pole*>(modules[m])->FilterPitchStreaming(start, sampleCount);
}

template <bool kLowPass>
void ug_filter_1pole::RunFixedBatch(ug_base* const* modules, int32_t count, int32_t start,
                                    int32_t sampleCount)
{
    // runOnePoleLanes reaches each filter through this adaptor: its buffers at start, its
    // coefficient and its state. y() clears a non-finite state before handing out the reference.
    struct Filters
    {
        ug_base* const* modules;
        int32_t start;
        ug_filter_1pole* filter(int32_t i) const { return static_cast<ug_filter_1pole*>(modules[i]); }
        const float* x(int32_t i) const { return filter(i)->signal_ + start; }
        float* out(int32_t i) const { return filter(i)->output_ + start; }
        float a(int32_t i) const { return filter(i)->a_; }
        float& y(int32_t i) const
        {
            filter(i)->ResetRunawayState();
            return filter(i)->y_;
        }
    };
    // A batch whose filters shared nothing is looked at again only every kSlicesBetweenLooks slices
    // (the count kept by its first filter): until then each filter runs alone, as it would.
    auto* const first = static_cast<ug_filter_1pole*>(modules[0]);
    if (first->slicesToLook_ > 0)
    {
        --first->slicesToLook_;
        for (int32_t m = 0; m < count; ++m)
            static_cast<ug_filter_1pole*>(modules[m])->FilterFixed(start, sampleCount);
        return;
    }
    // A nonzero result leaves the count at 0, so the next slice looks for sharing again.
    if (runOnePoleLanes<kLowPass>(Filters{modules, start}, count, sampleCount) == 0)
        first->slicesToLook_ = kSlicesBetweenLooks;
}

ug_base::BatchRoutine ug_filter_1pole::BatchFormOf(ProcessRoutine routine) const
{
    // Only FilterFixed and FilterPitchStreaming have batch forms; the settling routines run module
    // by module.
    if (routine == static_cast<ProcessRoutine>(&ug_filter_1pole::FilterFixed))
        return lowPass_ ? &RunFixedBatch<true> : &RunFixedBatch<false>;
    if (routine == static_cast<ProcessRoutine>(&ug_filter_1pole::FilterPitchStreaming))
        return &RunPitchStreamingBatch;
    return nullptr;
}

void ug_filter_1pole::ResetRunawayState()
{
    if (!std::isfinite(y_))
        y_ = 0.0f;
}

void ug_filter_1pole::FilterPitchStreaming(int32_t start, int32_t count)
{
    ResetRunawayState();
    const float* x = signal_ + start;
    const float* p = pitch_ + start;
    float* out = output_ + start;
    float y = y_;
    const auto filterSample = [&](int32_t i, float a)
    {
        // y moves toward x by 1 - a of the gap. With a 0.9392, y 0 and x 1, y becomes 0.0608 and
        // the high pass gives 0.9392.
        y = (y - x[i]) * a + x[i];
        out[i] = lowPass_ ? y : x[i] - y;
    };
    int32_t i = 0;
#if defined(__SSE2__)
    // The coefficients of four pitches come from the table at once, a pitch outside its range takes
    // its own; the recursion stays one sample after another.
    if (freqScale_ == 0 && table_)
    {
        for (; i + 4 <= count; i += 4)
        {
            const __m128 pitches = _mm_loadu_ps(p + i);
            // Bit k is set when pitch k lies in 0..1. NaN fails both compares, so it takes
            // Coefficient.
            const int inTable = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(pitches, _mm_setzero_ps()),
                                                           _mm_cmple_ps(pitches, _mm_set1_ps(1.0f))));
            // Aligned because _mm_store_ps needs a 16-byte aligned address.
            alignas(16) float a[4];
            _mm_store_ps(a, filter_tables::lookup4(table_, pitches));
            for (int32_t k = 0; k < 4; ++k)
                filterSample(i + k, (inTable >> k) & 1 ? a[k] : Coefficient(p[i + k]));
        }
    }
#endif
    // Handles the remaining samples, or every sample when SSE2 or the table is absent.
    for (; i < count; ++i)
        filterSample(i, Coefficient(p[i]));
    y_ = y;
}

void ug_filter_1pole::FilterFixed(int32_t start, int32_t count)
{
    ResetRunawayState();
    const float* x = signal_ + start;
    float* out = output_ + start;
    // runOnePole returns the updated state, which is stored back in y_.
    y_ = lowPass_ ? runOnePole<true>(x, out, count, a_, y_) : runOnePole<false>(x, out, count, a_, y_);
}

void ug_filter_1pole::FilterFixedThenSettle(int32_t start, int32_t count)
{
    FilterFixed(start, count);
    // The input is static here, so its first sample stands for the whole block.
    const float x = signal_[start];
    const float step = (y_ - x) * a_;
    // The low pass is still moving while the next y, step + x, differs from y_ in float. The next
    // high-pass output is -step, so it moves while step is not 0.
    const bool stillMoving = lowPass_ ? step + x != y_ : step != 0.0f;
    // Either a frozen step or a gap under kSettleDistance settles the filter: y_ snaps to the
    // input and RunOut takes over.
    if (stillMoving && !(std::fabs(x - y_) < kSettleDistance))
        return;
    y_ = x;
    RefreshBlockSize();
    processRoutine = static_cast<ProcessRoutine>(&ug_filter_1pole::RunOut);
}

void ug_filter_1pole::RunOut(int32_t start, int32_t count)
{
    ResetRunawayState();
    // At rest the low pass equals the input held in y_, and the high pass is 0.
    std::fill_n(output_ + start, count, lowPass_ ? y_ : 0.0f);
    countDownBlockThenSleep(*this, count);
    // Once blockCount is 0 or below, the output is declared static at the end of this slice.
    if (blockCount <= 0)
    {
        plugs[kOutputPlug]->SendStreamState(clock + count, stream_state::kStatic);
    }
}
