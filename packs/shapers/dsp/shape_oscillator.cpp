/*
 * Plays a shape as one cycle of a wavetable. buildTable fills the bank not being played with 4096
 * values and their running sums, and renderSamples switches banks when the read position enters a
 * new cycle. For each sample, readTable returns the table's mean between the previous and present
 * read positions, taken from the running sums, and half of it is sent.
 */
#include "packs/shapers/dsp/shape_oscillator.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_limits.h"
#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_ShapeOsc", &createDspModule<KV_ShapeOsc>);

constexpr double kSize = kShapeTableSize;

// k mod 4096, for any k.
inline int32_t wrapIndex(int64_t k)
{
    // Relies on the table size being a power of two; with two's complement the mask also wraps
    // negative values, e.g. -1 gives 4095.
    return static_cast<int32_t>(k & (kShapeTableSize - 1));
}

// The running sum extended over whole cycles: S(k) = s[k mod N] + floor(k / N) × s[N - 1].
inline double extendedSum(const float* sums, int64_t k)
{
    // Floor division: k = -1 gives -1 cycle, so S(-1) = s[4095] - s[4095] = 0.
    const int64_t cycles = k >= 0 ? k / kShapeTableSize : -((-k + kShapeTableSize - 1) / kShapeTableSize);
    return static_cast<double>(sums[wrapIndex(k)]) + static_cast<double>(cycles) * sums[kShapeTableSize - 1];
}
} // namespace

KV_ShapeOsc::KV_ShapeOsc()
{
    registerPin(active_);
    registerPin(shape_);
    registerPin(pitchMode_);
    registerPin(pitch_);
    registerPin(sync_);
    registerPin(phaseMod_);
    registerPin(feedback_);
    registerPin(interpolation_);
    registerPin(signalOut_);
    selectBlockRoutine(&KV_ShapeOsc::renderSamples);
}

void KV_ShapeOsc::onPinsChanged()
{
    if (shape_.isUpdated())
    {
        count_ = parseTableShape(shape_.getValue(), nodes_);
        if (count_ == 0)
        {
            for (Bank& bank : banks_)
            {
                bank.values.fill(0.0f);
                bank.sums.fill(0.0f);
            }
        }
        else
        {
            buildTable();
        }
    }
    if (interpolation_.isUpdated())
    {
        mode_ = interpolation_.getValue();
        if (count_ != 0)
            buildTable();
    }
    if (pitchMode_.isUpdated())
    {
        isHertz_ = pitchMode_.getValue() == 0;
        // NaN equals no pitch, so the next updateStep recomputes the step in the new mode.
        lastPitch_ = std::numeric_limits<float>::quiet_NaN();
    }
    if (active_.isUpdated())
    {
        isActive_ = active_.getValue() != 0;
        signalOut_.announceStreaming(isActive_);
    }
}

void KV_ShapeOsc::buildTable()
{
    // Targets the bank that is not playing; renderSamples adopts it at the next cycle change.
    pending_ = 1 - current_;
    Bank& bank = banks_[pending_];
    TableBuildOptions options;
    options.lowest = -1.0f;
    options.highest = 1.0f;
    options.runningSums = bank.sums.data();
    ::buildTable(nodes_.data(), count_, mode_, bank.values.data(), options);
}

float KV_ShapeOsc::powerOfTwo(float p)
{
    // z is the fractional part taken upward, e.g. -0.25 gives 0.75. The sum times 2^23 is written
    // directly as float bits, which puts its integer part in the exponent field.
    const float z = p - std::trunc(p) + (p < 0.0f ? 1.0f : 0.0f);
    const float q = (p + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f;
    return std::bit_cast<float>(static_cast<uint32_t>(static_cast<int64_t>(q)));
}

void KV_ShapeOsc::updateStep(float volts, float sampleRate)
{
    if (volts == lastPitch_)
        return;
    const float r = 1.0f / sampleRate;
    if (isHertz_)
    {
        const float f = limitTo(volts, 0.0f, sampleRate / 2.0f);
        if (f == lastPitch_)
            return;
        // Example: 441 Hz at 44100 Hz gives 0.01 × 4096 = 40.96 entries per sample.
        step_ = static_cast<double>(f * r) * kSize;
        lastPitch_ = f;
    }
    else
    {
        const float v = limitTo(volts, 0.0f, 10.0f);
        if (v == lastPitch_)
            return;
        // 5 V gives 440 Hz and each further volt doubles it, so 6 V gives about 880 Hz.
        step_ = static_cast<double>(powerOfTwo(v - 5.0f) * r) * 440.0 * kSize;
        lastPitch_ = v;
    }
}

float KV_ShapeOsc::readTable(double h, double H) const
{
    const Bank& bank = banks_[current_];
    const float* v = bank.values.data();
    const float* s = bank.sums.data();
    const auto span = static_cast<float>(std::fabs(H - h));

    // A span within one entry interpolates at H, wrapped into [0, 4096).
    if (span <= 1.0f)
    {
        const double position = H - std::floor(H / kSize) * kSize;
        const auto k = static_cast<int64_t>(position);
        const auto f = static_cast<float>(position - static_cast<double>(k));
        return (1.0f - f) * v[wrapIndex(k)] + f * v[wrapIndex(k + 1)];
    }
    const auto L = static_cast<int64_t>(h);
    const auto fh = static_cast<float>(h - static_cast<double>(L));
    const double jFloor = std::floor(H);
    const auto j = static_cast<int64_t>(jFloor);
    const auto fH = static_cast<float>(H - jFloor);
    // Whole entries between the ends come from the running-sum difference, and the partial entries
    // at each end are weighted by their fractions; dividing by the span gives the mean.
    if (j >= L)
    {
        const double total = (1.0f - fh) * v[wrapIndex(L + 1)] + fH * v[wrapIndex(j + 1)] +
                             extendedSum(s, j) - extendedSum(s, L + 1);
        return static_cast<float>(total / span);
    }
    const double total =
        (1.0f - fH) * v[wrapIndex(j)] + fh * v[wrapIndex(L)] + extendedSum(s, L - 1) - extendedSum(s, j);
    return static_cast<float>(total / span);
}

void KV_ShapeOsc::renderSamples(int32_t sampleFrames)
{
    float* out = signalOut_.getBuffer() + blockPosition;
    float fs = 0.0f;
    if (vexa::IMpHost* host = getHost())
        host->querySampleRate(&fs);
    // Without a usable sample rate there is no pitch: silence rather than a position of no number.
    if (!isActive_ || !(fs > 0.0f) || !std::isfinite(fs))
    {
        std::fill(out, out + sampleFrames, 0.0f);
        return;
    }

    const float* pitch = pitch_.getBuffer() + blockPosition;
    const float* sync = sync_.getBuffer() + blockPosition;
    const float* phaseMod = phaseMod_.getBuffer() + blockPosition;
    const float* feedback = feedback_.getBuffer() + blockPosition;
    for (int32_t n = 0; n < sampleFrames; ++n)
    {
        // Inputs that are not numbers are limited to the low end, so the read position stays finite.
        const float pm = limitTo(phaseMod[n], -1.0f, 1.0f);
        const float fb = previousRaw_ * limitTo(feedback[n], -1.0f, 1.0f);
        if (sync[n] > 0.0f && !(previousSync_ > 0.0f))
            phase_ = 0.0;
        // Pitch is scaled by 10: an input of 0.5 becomes 5, which is 440 Hz in volt mode or 5 Hz
        // in hertz mode.
        updateStep(10.0f * pitch[n], fs);

        const double P = static_cast<double>(pm + fb) * kSize + phase_;
        // The cycle the read position is in; the sample right after a wrap of the phase is excluded,
        // so each cycle boundary switches banks at most once.
        const int32_t page = static_cast<int32_t>(12288.0 + P) & ~(kShapeTableSize - 1);
        if (page != previousPage_ && wrapCompensation_ == 0.0)
            current_ = pending_;

        // After a wrap, the phase restarts near 0. Adding the wrapped cycles back keeps H
        // continuous with previousRead_: a previous read of 4097 and a phase of 3 give H 4099, not
        // 3.
        double H = P - wrapCompensation_;
        wrapCompensation_ = 0.0;
        if (phase_ >= kSize)
        {
            const double wraps = std::floor(phase_ / kSize);
            phase_ -= wraps * kSize;
            wrapCompensation_ = -wraps * kSize;
        }
        // Both ends move by the same whole number of cycles, so h lies in [0, 4096) and the span
        // is unchanged.
        const double shift = std::floor(previousRead_ / kSize) * kSize;
        const double h = previousRead_ - shift;
        H -= shift;

        const float raw = readTable(h, H);
        out[n] = 0.5f * raw;
        previousRaw_ = raw;

        phase_ += step_;
        previousRead_ = P;
        previousPage_ = page;
        previousSync_ = sync[n];
    }
}
