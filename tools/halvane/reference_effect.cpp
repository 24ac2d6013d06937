#include "tools/halvane/reference_effect.h"

#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace halvane
{
namespace
{
// A constant in volts as the patch's documents give it, as a sample.
float volts(double v)
{
    return static_cast<float>(v * 0.1);
}

// A panel control's value as its signal: the value / 10.
float controlSignal(double value)
{
    return static_cast<float>(value) * 0.1f;
}

// "Multiply": a x 10 x b.
float multiply(float a, float b)
{
    return a * 10.0f * b;
}

std::u16string wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}
} // namespace

ReferenceEffect::ReferenceEffect(double sampleRate, const ReferenceSettings& settings)
    : bankCurves_(settings.bankCurves), plainShares_(settings.plainShares)
{
    const auto rate = static_cast<float>(sampleRate);
    // The oscillator's sine: one harmonic of amplitude 0.5, 512 samples a cycle and two more.
    for (size_t s = 0; s < sine_.size(); ++s)
        sine_[s] = static_cast<float>(0.5 * std::sin(static_cast<double>(s) * 0.012271846644580364));

    // Each curve's table as the waveshaper builds it from the shape text (Linear interpolation).
    curveTables_.resize(kCurves.size());
    for (size_t j = 0; j < kCurves.size(); ++j)
    {
        ShapeNodes nodes;
        const int32_t count = parseTableShape(wide(kCurves[j].shape), nodes);
        curveTables_[j].fill(0.0f);
        buildTable(nodes.data(), count, kInterpolationLinear, curveTables_[j].data());
    }

    // "LFO k Rate" Hz x 0.001 V on the 1 V per kHz scale; "LFO k Depth" % / 100 V.
    const double cyclesPerHz = 4294967296.0 / static_cast<double>(rate);
    for (size_t k = 0; k < kLfos; ++k)
    {
        const float pitch = multiply(controlSignal(settings.ratesHz[k]), volts(0.001));
        const float hz = std::max(0.0f, std::min(rate * 0.5f, 10000.0f * pitch));
        lfos_[k].increment = static_cast<uint32_t>(static_cast<double>(hz) * cyclesPerHz + 0.5);
        lfos_[k].depthFraction = controlSignal(settings.depthsPercent[k]) * (0.1f / volts(100.0));
    }
    for (size_t c = 0; c < kChannels; ++c)
        levels_[c] = controlSignal(settings.levels[c]);

    const float cutoffHz = 10000.0f * volts(0.5); // "Fixed Values" 0.5 V on the 1 V per kHz scale
    deClick_ = std::exp(-2.0f * std::numbers::pi_v<float> * cutoffHz / rate);
}

float ReferenceEffect::OnePole::Next(float x, float a)
{
    if (!started)
    {
        y = x;
        started = true;
    }
    y = (y - x) * a + x;
    return y;
}

float ReferenceEffect::LfoSample(Lfo& lfo) const
{
    const uint32_t i = lfo.phase >> 23;
    const float fraction = static_cast<float>(lfo.phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
    const float sine = sine_[i] + fraction * (sine_[i + 1] - sine_[i]);
    lfo.phase += lfo.increment;
    // Raised to 0..10 V, scaled by the depth, held within 0..10 V and centred on 0 V.
    const float amount = multiply(sine - volts(-5.0), lfo.depthFraction);
    const float clipped = amount > volts(10.0) ? volts(10.0) : std::max(amount, 0.0f);
    return clipped - volts(5.0);
}

float ReferenceEffect::Bend(size_t curve, float amount) const
{
    return lookupShapeTable(curveTables_[curve].data(), amount + 0.5f) * 0.5f;
}

void ReferenceEffect::Process(const float* const* in, float* const* out, int32_t frames)
{
    for (int32_t n = 0; n < frames; ++n)
    {
        std::array<float, kLfos> amounts{};
        for (size_t k = 0; k < kLfos; ++k)
            amounts[k] = LfoSample(lfos_[k]);
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const auto b = static_cast<size_t>(bank);
            for (int k = 0; k < kLfos; ++k)
            {
                const auto lfo = static_cast<size_t>(k);
                const float bent = Bend(bankCurves_[b], amounts[lfo]);
                const float plain = Bend(kPlainCurve, amounts[lfo]);
                const float share = plainShares_[b];
                const float term = multiply(bent, share) - multiply(plain, share);
                const size_t pair = b * kLfos + lfo;
                const float level = levelFilters_[pair].Next(bent - (term - volts(5.0)), deClick_);
                for (const int c : {bank * kChannelsPerBank + k, bank * kChannelsPerBank + k + kLfos})
                {
                    const auto channel = static_cast<size_t>(c);
                    out[channel][n] = in[channel][n] * level * levels_[channel];
                }
            }
        }
    }
}

} // namespace halvane
