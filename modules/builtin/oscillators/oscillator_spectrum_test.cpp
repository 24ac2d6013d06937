// The oscillator's band limit, seen in the spectrum of a rendered second: its tables promise that no
// partial lies above two semitones below half the sample rate.
#include "modules/builtin/oscillators/oscillator.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
// A power of two, as the radix-2 transform needs. One second at 44.1 kHz fits with zero padding,
// so each bin is 44100 / 65536, about 0.67 Hz.
constexpr size_t kFftSize = 65536;
// What is left above the band limit (interpolation images of the table read) stays this far below
// the strongest partial.
constexpr double kMaxAboveLimitDb = -60.0;

// In-place iterative radix-2 transform, so x.size() must be a power of two.
void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // Reorders x into bit-reversed index order. j is kept as the bit-reversed counterpart of i by
    // adding 1 from the top bit down, and each pair is swapped once, when i < j.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Butterfly passes over blocks of 2, 4, ... n. Each twiddle w is advanced by the block's root
    // of unity rather than recomputed.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> u = x[i + k];
                const std::complex<double> v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Magnitudes of the Blackman-Harris windowed signal, zero-padded to kFftSize.
std::vector<double> spectrum(const std::vector<float>& signal)
{
    std::vector<std::complex<double>> x(kFftSize);
    // The window spans the signal's own length rather than kFftSize, and the rest of x stays zero.
    const double n = static_cast<double>(signal.size() - 1);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
        const double window =
            0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        x[i] = signal[i] * window;
    }
    fft(x);
    // Only the first half is kept, since for a real input the upper bins mirror these.
    std::vector<double> magnitudes(kFftSize / 2);
    for (size_t i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = std::abs(x[i]);
    return magnitudes;
}

// One case: a ug_oscillator2 waveform value and the constant Pitch input in volts.
struct SpectrumCase
{
    int32_t waveform;
    float volts;
};

class OscillatorSpectrum : public ::testing::TestWithParam<SpectrumCase>
{
};
} // namespace

// Sets the waveform and a constant pitch at time 0 and renders one second. It then compares the
// largest magnitude above the band limit with the largest overall, skipping bin 0.
TEST_P(OscillatorSpectrum, NoPartialAboveTheBandLimit)
{
    const SpectrumCase& c = GetParam();
    ModuleTestBench bench(kRate);
    ug_base* osc = bench.AddModule(registeredType(u"Oscillator"));
    bench.SetValue(bench.Input(osc, u"Waveform"), 0, int32_t{c.waveform});
    bench.SetVolts(bench.Input(osc, u"Pitch"), 0, c.volts);
    const BenchCapture& out = bench.Probe(osc, u"Audio Out");
    bench.Run(static_cast<int64_t>(kRate));

    const std::vector<double> magnitudes = spectrum(out.samples);
    const double binHz = kRate / static_cast<double>(kFftSize);
    // The window's main lobe reaches 4 bins around a partial.
    const double bandLimitHz = 0.8908987181403393 * kRate / 2 + 4 * binHz;
    double strongest = 0.0;
    double aboveLimit = 0.0;
    for (size_t i = 1; i < magnitudes.size(); ++i)
    {
        strongest = std::max(strongest, magnitudes[i]);
        if (static_cast<double>(i) * binHz > bandLimitHz)
            aboveLimit = std::max(aboveLimit, magnitudes[i]);
    }
    ASSERT_GT(strongest, 0.0);
    // If nothing lies above the limit, log10 of 0 is minus infinity, which passes.
    EXPECT_LT(20.0 * std::log10(aboveLimit / strongest), kMaxAboveLimitDb);
}

INSTANTIATE_TEST_SUITE_P(
    SawAndPulse, OscillatorSpectrum,
    ::testing::Values(SpectrumCase{ug_oscillator2::kSaw, 1.0f}, SpectrumCase{ug_oscillator2::kSaw, 3.3f},
                      SpectrumCase{ug_oscillator2::kSaw, 5.0f}, SpectrumCase{ug_oscillator2::kSaw, 6.6f},
                      SpectrumCase{ug_oscillator2::kSaw, 8.2f}, SpectrumCase{ug_oscillator2::kSaw, 9.9f},
                      SpectrumCase{ug_oscillator2::kPulse, 1.0f}, SpectrumCase{ug_oscillator2::kPulse, 4.1f},
                      SpectrumCase{ug_oscillator2::kPulse, 7.3f}, SpectrumCase{ug_oscillator2::kPulse, 9.5f}),
    [](const ::testing::TestParamInfo<SpectrumCase>& info)
    {
        const std::string wave = info.param.waveform == ug_oscillator2::kSaw ? "Saw" : "Pulse";
        // Volts x 10 are truncated toward zero, as in Saw50dV for 5 V.
        return wave + std::to_string(static_cast<int>(info.param.volts * 10)) + "dV";
    });
