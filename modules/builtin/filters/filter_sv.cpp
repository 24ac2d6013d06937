// "SV Filter".
#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/freq_scale_pin.h"
#include "modules/builtin/filters/filter_tables.h"
#include "modules/builtin/filters/filters.h"

#include "engine/util/float_to_int.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Indices follow the order in DescribePins. The loops over kLowPassPlug..kBandRejectPlug need the
// four outputs at 3 to 6.
enum SvPlug : int32_t
{
    kSignalPlug = 0,
    kPitchPlug = 1,
    kResonancePlug = 2,
    kLowPassPlug = 3,
    kHighPassPlug = 4,
    kBandPassPlug = 5,
    kBandRejectPlug = 6,
    kFreqScalePlug = 7,
};

// SettleCheck settles once |low - input| + |band| falls below this.
constexpr float kSettleDistance = 1e-6f;
// Keeps damping at least 2 - 2 x 0.9992 = 0.0016 and the limit table index at most 511.
constexpr float kMaxResonance = 0.9992f;
// This is the floor for f_ when fixed coefficients come from the formula, where limitHz can return
// 0 Hz, for example for a negative pitch.
constexpr float kMinFixedFrequency = 1e-5f;

// True when the plug has at least one connection.
bool connected(const UPlug* plug)
{
    return !plug->connections.empty();
}
} // namespace

ug_base* ug_filter_sv::CreateInstance()
{
    return new ug_filter_sv();
}

void ug_filter_sv::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &signal_);
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch_);
    AddPinDescription(pins, nullptr, u"Resonance", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Emphasises the Cutoff frequency", &resonance_);
    AddPinDescription(pins, nullptr, u"Low Pass", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &lowPass_);
    AddPinDescription(pins, nullptr, u"Hi Pass", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &highPass_);
    AddPinDescription(pins, nullptr, u"Band Pass", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &bandPass_);
    AddPinDescription(pins, nullptr, u"Band Reject", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &bandReject_);
    addFreqScalePin(pins, &freqScale_, PF_MINIMISED | PF_NONLINEAR_AUDIO_INPUT);
}

int32_t ug_filter_sv::Start()
{
    QueueCallbackEvent(clock, &ug_filter_sv::StartCallback);
    const float sampleRate = SampleRate();
    cutoffTable_ =
        filter_tables::attach(*this, u"ug_filter_sv Cutoff", true,
                              [&](int32_t i)
                              {
                                  // f = 2 pi hz / rate, with hz capped at half the rate, so f is
                                  // at most pi. 440 Hz at 44100 Hz gives about 0.0627.
                                  const double hz = std::min(filter_tables::entryHz(i), 0.5 * sampleRate);
                                  return static_cast<float>(2.0 * std::numbers::pi * hz / sampleRate);
                              });
    resonanceLimitTable_ = filter_tables::attach(
        *this, u"ug_filter_sv Resonance Limit", false,
        [](int32_t i) { return static_cast<float>(0.1 * ((i * 2.5e-5 + 0.009) * i + 7.8)); });
    // Both controls are handled per sample until InputStateChanged picks a cheaper routine.
    processRoutine = static_cast<ProcessRoutine>(&ug_filter_sv::FilterAll<true, true>);
    ug_base::Start();
    // The band outputs need the full routine. With nothing connected both flags are true, and
    // ChooseRoutine then prefers the low pass.
    const bool bandOutputs = connected(plugs[kBandPassPlug]) || connected(plugs[kBandRejectPlug]);
    lowPassOnly_ = !bandOutputs && !connected(plugs[kHighPassPlug]);
    highPassOnly_ = !bandOutputs && !connected(plugs[kLowPassPlug]);
    return 0;
}

void ug_filter_sv::StartCallback(ug_base* module, const TimedEvent* /*event*/)
{
    auto* self = static_cast<ug_filter_sv*>(module);
    // The low-pass state starts at the static input's value instead of rising from 0.
    if (self->plugs[kSignalPlug]->streamState != stream_state::kStreaming)
        self->low_ = self->plugs[kSignalPlug]->CurrentSample();
}

void ug_filter_sv::SetResonance(float resonance, float& damping, float& limit) const
{
    // q is clamped to 0..0.9992, with NaN giving 0. q 0.5 gives damping 1 and reads limit entry
    // 256, about 1.174.
    const float q = resonance > 0.0f ? std::min(resonance, kMaxResonance) : 0.0f;
    damping = 2.0f - 2.0f * q;
    limit = resonanceLimitTable_[static_cast<int32_t>(512.0f * q)];
}

float ug_filter_sv::Frequency(float pitch, float limit) const
{
    float f;
    if (freqScale_ == 0 && pitch >= 0.0f)
    {
        // A pitch of 1 or above reads entry 512 directly instead of interpolating.
        f = pitch * 512.0f >= 512.0f ? cutoffTable_[512] : filter_tables::lookup(cutoffTable_, pitch);
    }
    else
    {
        // The formula path serves the per-kHz scale or a negative or NaN pitch. Here hz is capped
        // at the full rate, so f can reach 2 pi before the limit applies.
        const float sampleRate = SampleRate();
        const float hz = filter_tables::limitHz(filter_tables::pitchToHz(pitch, freqScale_ != 0), sampleRate);
        f = 2.0f * std::numbers::pi_v<float> * hz / sampleRate;
    }
    // The resonance limit is the final ceiling: at q 0, f never exceeds 0.78.
    return std::min(f, limit);
}

void ug_filter_sv::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    const int32_t index = input->index;
    // Fixed coefficients are recomputed only when the changed control has stopped streaming;
    // streaming controls are computed per sample by the routines.
    if ((index == kPitchPlug || index == kResonancePlug || index == kFreqScalePlug) &&
        state != stream_state::kStreaming)
    {
        const float pitch = plugs[kPitchPlug]->CurrentSample();
        SetResonance(plugs[kResonancePlug]->CurrentSample(), damping_, limit_);
        f_ = Frequency(pitch, limit_);
        if (freqScale_ != 0 || !(pitch >= 0.0f))
            f_ = std::max(f_, kMinFixedFrequency);
    }
    if (index == kSignalPlug)
    {
        // A signal change marks all four outputs streaming.
        for (int32_t plug = kLowPassPlug; plug <= kBandRejectPlug; ++plug)
            plugs[static_cast<size_t>(plug)]->SendStreamState(time, stream_state::kStreaming);
    }
    ChooseRoutine();
    // A settled filter wakes and re-tests at once by distance only, since the output buffers still
    // hold the old rest values. The test either settles again or queues the next check.
    if (settled_)
    {
        settled_ = false;
        SettleCheck(true);
    }
}

void ug_filter_sv::ChooseRoutine()
{
    const bool pitchStreams = plugs[kPitchPlug]->streamState == stream_state::kStreaming;
    const bool resonanceStreams = plugs[kResonancePlug]->streamState == stream_state::kStreaming;
    // Streaming resonance forces the full routine, with per-sample pitch as well. A high pass
    // alone gets its own routine only while the pitch is static.
    if (resonanceStreams)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_sv::FilterAll<true, true>);
    else if (lowPassOnly_)
        processRoutine = pitchStreams
                             ? static_cast<ProcessRoutine>(&ug_filter_sv::FilterOneOutput<true, false>)
                             : static_cast<ProcessRoutine>(&ug_filter_sv::FilterOneOutput<false, false>);
    else if (highPassOnly_ && !pitchStreams)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_sv::FilterOneOutput<false, true>);
    else if (pitchStreams)
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_sv::FilterAll<true, false>);
    else
        processRoutine = static_cast<ProcessRoutine>(&ug_filter_sv::FilterAll<false, false>);
}

void ug_filter_sv::SettleCheckCallback(ug_base* module, const TimedEvent* /*event*/)
{
    // Queued checks run with the stand-still test allowed.
    static_cast<ug_filter_sv*>(module)->SettleCheck(false);
}

void ug_filter_sv::SettleCheck(bool atInputChange)
{
    // Non-finite states are cleared on every check, settled or not.
    if (!std::isfinite(low_))
        low_ = 0.0f;
    if (!std::isfinite(band_))
        band_ = 0.0f;
    if (settled_)
        return;
    // With a streaming signal nothing can settle, so the check is simply queued again.
    if (plugs[kSignalPlug]->streamState != stream_state::kStreaming)
    {
        const float x = plugs[kSignalPlug]->CurrentSample();
        // An output that stood still over the last sample; the high-pass routine writes no low pass.
        bool stoodStill = false;
        if (!atInputChange)
        {
            const bool highPassRoutine =
                processRoutine == static_cast<ProcessRoutine>(&ug_filter_sv::FilterOneOutput<false, true>);
            const float* watched = highPassRoutine ? highPass_ : lowPass_;
            // Compares the watched output at the clock's block position with the sample before it.
            // At position 0 that is the block's last sample, written in the previous block.
            const int32_t pos = BlockPositionOfClock();
            const int32_t before = pos > 0 ? pos - 1 : audioMaster->BlockSize() - 1;
            stoodStill = watched[pos] == watched[before];
        }
        // Either test settles: the state snaps to rest on the input, and RunOut takes over until
        // an input changes.
        if (stoodStill || std::fabs(low_ - x) + std::fabs(band_) < kSettleDistance)
        {
            low_ = x;
            band_ = 0.0f;
            settled_ = true;
            RefreshBlockSize();
            processRoutine = static_cast<ProcessRoutine>(&ug_filter_sv::RunOut);
            return;
        }
    }
    // The next check comes one second (SampleRate samples) later. The chain stops once settled_ is
    // set.
    QueueCallbackEvent(clock + truncToInt32(SampleRate()), &ug_filter_sv::SettleCheckCallback);
}

void ug_filter_sv::ResetRunawayState()
{
    // Both are cleared together when either is not finite, unlike SettleCheck, which clears them
    // one by one.
    if (!std::isfinite(low_) || !std::isfinite(band_))
        low_ = band_ = 0.0f;
}

template <bool PitchStreams, bool ResonanceStreams> void ug_filter_sv::FilterAll(int32_t start, int32_t count)
{
    ResetRunawayState();
    const float* x = signal_ + start;
    float damping = damping_;
    float limit = limit_;
    float f = f_;
    float low = low_;
    float band = band_;
    for (int32_t i = 0; i < count; ++i)
    {
        // With streaming resonance, the per-sample limit also caps the per-sample frequency below.
        if constexpr (ResonanceStreams)
            SetResonance(resonance_[start + i], damping, limit);
        if constexpr (PitchStreams)
            f = Frequency(pitch_[start + i], limit);
        // low integrates band using band's old value, high uses the new low, then band integrates
        // high. With x 1, a zero state, f 0.0627 and damping 1, this gives low 0, high 1, band
        // 0.0627 and band reject 1.
        low += f * band;
        const float high = x[i] - damping * band - low;
        band += f * high;
        lowPass_[start + i] = low;
        highPass_[start + i] = high;
        bandPass_[start + i] = band;
        bandReject_[start + i] = high + low;
    }
    low_ = low;
    band_ = band;
}

template <bool PitchStreams, bool HighPass> void ug_filter_sv::FilterOneOutput(int32_t start, int32_t count)
{
    ResetRunawayState();
    const float* x = signal_ + start;
    // Only the chosen output is written; the other three buffers are left as they were.
    float* out = (HighPass ? highPass_ : lowPass_) + start;
    const float damping = damping_;
    float f = f_;
    float low = low_;
    float band = band_;
    for (int32_t i = 0; i < count; ++i)
    {
        if constexpr (PitchStreams)
            f = Frequency(pitch_[start + i], limit_);
        low += f * band;
        const float high = x[i] - damping * band - low;
        band += f * high;
        out[i] = HighPass ? high : low;
    }
    low_ = low;
    band_ = band;
}

void ug_filter_sv::RunOut(int32_t start, int32_t count)
{
    // Rest values: the low pass holds low_ (the input), and the high and band pass are 0.
    std::fill_n(lowPass_ + start, count, low_);
    std::fill_n(highPass_ + start, count, 0.0f);
    std::fill_n(bandPass_ + start, count, 0.0f);
    // At rest the band-reject output (high + low) equals the low pass.
    std::fill_n(bandReject_ + start, count, low_);
    countDownBlockThenSleep(*this, count);
    // Once blockCount is 0 or below, all four outputs are declared static at the end of this
    // slice.
    if (blockCount <= 0)
    {
        for (int32_t plug = kLowPassPlug; plug <= kBandRejectPlug; ++plug)
            plugs[static_cast<size_t>(plug)]->SendStreamState(clock + count, stream_state::kStatic);
    }
}
