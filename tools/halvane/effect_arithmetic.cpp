#include "tools/halvane/effect_arithmetic.h"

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

// "X-Mix" at `mix` (equal intensity): the weight of "Input B"; "Input A" takes 1 less it.
float xMixWeightOfB(float mix)
{
    return std::clamp(0.5f - mix, 0.0f, 1.0f);
}

std::u16string wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}
} // namespace

EffectArithmetic::EffectArithmetic(double sampleRate, const ReferenceSettings& settings)
    : bankCurves(settings.bankCurves)
{
    const auto rate = static_cast<float>(sampleRate);
    // The oscillator's sine: one harmonic of amplitude 0.5, 512 samples a cycle and two more.
    for (size_t s = 0; s < sine.size(); ++s)
        sine[s] = static_cast<float>(0.5 * std::sin(static_cast<double>(s) * 0.012271846644580364));

    // Each curve's table as the waveshaper builds it from the shape text (Linear interpolation).
    curveTables.resize(kCurves.size());
    for (size_t j = 0; j < kCurves.size(); ++j)
    {
        ShapeNodes nodes;
        const int32_t count = parseTableShape(wide(kCurves[j].shape), nodes);
        curveTables[j].fill(0.0f);
        buildTable(nodes.data(), count, kInterpolationLinear, curveTables[j].data());
    }

    // "LFO k Rate" Hz x 0.001 V on the 1 V per kHz scale; "LFO k Depth" % / 100 V.
    const double cyclesPerHz = 4294967296.0 / static_cast<double>(rate);
    for (size_t k = 0; k < kLfos; ++k)
    {
        const float pitch = multiply(controlSignal(settings.ratesHz[k]), volts(0.001));
        const float hz = std::max(0.0f, std::min(rate * 0.5f, 10000.0f * pitch));
        increments[k] = static_cast<uint32_t>(static_cast<double>(hz) * cyclesPerHz + 0.5);
        const float fraction = controlSignal(settings.depthsPercent[k]) * (0.1f / volts(100.0));
        const float share = multiply(fraction, volts(10.0));
        if (fraction > volts(1.0))
        {
            // "Level Adj" sine x share, less 5 V - share x 5 V.
            sineWeights[k] = share;
            centringOffsets[k] = volts(5.0) - share * volts(5.0);
        }
        else
        {
            // "X-Mix" sine x weight + (-5 V) x (1 - weight), its "Mix" 5 V - share.
            sineWeights[k] = xMixWeightOfB(volts(5.0) - share);
            centringOffsets[k] = -(volts(-5.0) * (1.0f - sineWeights[k]));
        }
    }
    for (size_t c = 0; c < kChannels; ++c)
        levels[c] = controlSignal(settings.levels[c]);
    // The "X-Mix" fades in a straight line from none at the full curve amount to 1 V at none.
    for (size_t b = 0; b < kBanks; ++b)
    {
        plainShares[b] = volts(1.0 - settings.curveAmountsPercent[b] / kMaximumCurveAmountPercent);
        plainWeights[b] = xMixWeightOfB(volts(5.0) - multiply(plainShares[b], volts(10.0)));
        bentWeights[b] = 1.0f - plainWeights[b];
    }

    // "Fixed Values" 0.5 V on the 1 V per kHz scale, held below half the rate as "1 Pole LP" holds
    // every cutoff (at 0.495 of the rate: below 1010 Hz it is the filter's highest).
    const float cutoffHz = std::min(10000.0f * volts(0.5), 0.495f * rate);
    deClick = std::exp(-2.0f * std::numbers::pi_v<float> * cutoffHz / rate);
}

} // namespace halvane
