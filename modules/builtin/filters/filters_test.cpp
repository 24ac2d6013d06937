/*
 * Runs each classic filter on a 48 kHz ModuleTestBench and checks it against its formulas and its
 * sleeping rules. Builders such as onePole, allPass, moog and stateVariable return the expected
 * transfer function of a filter. FilterResponse feeds in a small sine, correlates input and output
 * with the test tone, and compares the complex gain with that function. The remaining tests cover
 * resting on a constant input, settling after a step, the Moog limiter, resonance limits,
 * bit-exact results whatever the range lengths, recovery from a runaway state, pin descriptions,
 * and the one-pole helpers runOnePole and runOnePoleLanes against the plain recursion.
 */
#include "modules/builtin/filters/filters.h"
#include "modules/builtin/filters/one_pole_steps.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
// The bench runs at this rate and every formula below normalizes by it, so the two must agree.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = kBenchBlockSize;

// Maps 1 V per octave with 5 V at 440 Hz: 6 V gives 880 Hz and -1 V gives 440 / 64 = 6.875 Hz.
double hzOf(double volts)
{
    return 440.0 * std::pow(2.0, volts - 5.0);
}

// The filter's transfer function at e^{-j omega}, from the formulas of each filter.
using Response = std::function<Complex(Complex zInverse)>;

// From y = (y - x) a + x, that is y[n] = a y[n-1] + (1 - a) x[n]. The high pass writes x - y, so
// its response is 1 minus the low pass.
Response onePole(double cutoffHz, bool lowPass)
{
    // The cutoff is capped at 0.495 of the rate, as the filter caps it. At 440 Hz, a = exp(-2 pi
    // 440 / 48000) = exp(-0.0576), about 0.944.
    const double a = std::exp(-2.0 * kPi * std::min(cutoffHz, 0.495 * kRate) / kRate);
    return [=](Complex z1)
    {
        const Complex lp = (1.0 - a) / (1.0 - a * z1);
        return lowPass ? lp : 1.0 - lp;
    };
}

// A table of 514 entries fn(i / 512) read at v by linear interpolation, as the filters read theirs.
double interpolated(double (*fn)(double), double v)
{
    // The cast truncates, so for v = 0.3 it gives v * 512 = 153.6 and k = 153. The result is
    // fn(153/512) plus 0.6 of the step to fn(154/512).
    const auto k = static_cast<int>(v * 512.0);
    const double a = fn(k / 512.0);
    return a + (v * 512.0 - k) * (fn((k + 1) / 512.0) - a);
}

// Near its poles the all-pass response is sensitive enough to show whether the coefficients came
// from the tables (pitch 0 to 10 V) or the formula (below 0 V).
Response allPass(double cutoffHz, double resonance, bool fromTables)
{
    // Resonance is in units of 10 V here: 0.5 gives c = 1.25, anything below 0 gives 0.5, and
    // anything above about 2.33 gives 4.
    const double c = std::clamp(1.5 * resonance + 0.5, 0.5, 4.0);
    // The turnover as a fraction of the rate, capped at the Nyquist frequency.
    const double d = std::min(cutoffHz / kRate, 0.5);
    // The poles sit at radius r = exp(-pi d c) and angle 2 pi d, so k1 = 2 r cos(2 pi d) and k2 =
    // r * r.
    double k1 = std::exp(-kPi * d * c) * 2.0 * std::cos(2.0 * kPi * d);
    double k2 = std::exp(-2.0 * kPi * d * c);
    // The table path builds r from exp(-2 pi e) read at e / 2. Capping e at 1 keeps every read
    // inside the 514 entries: at e = 1, k = 512 and the read reaches entry 513.
    if (fromTables)
    {
        auto a = [](double v) { return std::exp(-2.0 * kPi * v); };
        auto b = [](double v) { return 2.0 * std::cos(2.0 * kPi * v); };
        const double e = std::min(d * c, 1.0);
        k1 = interpolated(b, d) * interpolated(a, e / 2.0);
        k2 = interpolated(a, e);
    }
    // The numerator is the denominator reversed, so the magnitude is 1 at every frequency. At z1 =
    // 0 the response is k2, which the step test uses.
    return [=](Complex z1) { return (k2 - k1 * z1 + z1 * z1) / (1.0 - k1 * z1 + k2 * z1 * z1); };
}

Response moog(double cutoffHz, double resonance)
{
    // At 440 Hz, c = 0.018333, kp = 0.066 - 0.000538 - 1 = -0.93454 and p = 0.03273. Since p = (kp
    // + 1) / 2, each stage has a gain of 1 at DC.
    const double c = 2.0 * std::min(cutoffHz, 0.5 * kRate) / kRate;
    const double kp = 3.6 * c - 1.6 * c * c - 1.0;
    const double p = (kp + 1.0) / 2.0;
    // The feedback gain grows with resonance and is scaled by a factor that depends on p.
    const double r = resonance * std::exp((1.0 - p) * 1.386249);
    return [=](Complex z1)
    {
        // Each of the four stages is p (1 + z^-1) / (1 + kp z^-1). The feedback r is applied one
        // sample late around all four.
        const Complex stage = p * (1.0 + z1) / (1.0 + kp * z1);
        const Complex four = stage * stage * stage * stage;
        return four / (1.0 + r * z1 * four);
    };
}

enum class SvOutput
{
    kLow,
    kHigh,
    kBand,
    kReject
};

Response stateVariable(double cutoffHz, double resonance, SvOutput output)
{
    // The 0.9992 bound is the 9.992 V resonance limit. The limit is a quadratic in the integer
    // step of 512 q: q = 0 gives 0.78 and q = 0.5 (step 256) gives 0.1 * (0.0154 * 256 + 7.8) =
    // 1.174.
    const double q = std::clamp(resonance, 0.0, 0.9992);
    const double limit =
        0.1 * ((static_cast<int>(512 * q) * 2.5e-5 + 0.009) * static_cast<int>(512 * q) + 7.8);
    const double f = std::min(2.0 * kPi * std::min(cutoffHz, 0.5 * kRate) / kRate, limit);
    // Damping falls from 2 at q = 0 to 1 at q = 0.5.
    const double damping = 2.0 - 2.0 * q;
    return [=](Complex z1)
    {
        // Two integrators in a loop: band is f times high, integrated; low is f times the band
        // from one sample earlier, integrated. The band-reject output is high plus low.
        const Complex integrator = 1.0 / (1.0 - z1);
        const Complex high =
            1.0 / (1.0 + damping * f * z1 * integrator + f * f * z1 * integrator * integrator);
        const Complex band = f * high * integrator;
        const Complex low = f * z1 * band * integrator;
        switch (output)
        {
        case SvOutput::kLow:
            return low;
        case SvOutput::kHigh:
            return high;
        case SvOutput::kBand:
            return band;
        default:
            return high + low;
        }
    };
}

struct ResponseCase
{
    std::string name;
    // The registered type name of the filter; output names the probed pin.
    const char16_t* id;
    const char16_t* output;
    double pitchVolts;
    double resonanceVolts; // ignored by the one-pole filters
    bool perKilohertz;
    // The frequency of the test sine, in Hz.
    double testHz;
    Response expected;
};

// Makes gtest print the case's name rather than dump the stored function.
void PrintTo(const ResponseCase& c, std::ostream* out)
{
    *out << c.name;
}

class FilterResponse : public ::testing::TestWithParam<ResponseCase>
{
};
} // namespace

// A small sine (0.1 V, where the Moog limiter is linear) through the filter; after the transient the
// output over a whole number of periods, against the input, gives the response.
TEST_P(FilterResponse, MatchesTheFormula)
{
    const ResponseCase& c = GetParam();
    ModuleTestBench bench(static_cast<float>(kRate));
    ug_base* filter = bench.AddModule(registeredType(c.id));
    // The test tone in radians per sample.
    const double omega = 2.0 * kPi * c.testHz / kRate;
    bench.SetStream(bench.Input(filter, u"Signal"), 0,
                    [omega](int64_t t)
                    { return static_cast<float>(0.01 * std::sin(omega * static_cast<double>(t))); });
    bench.SetVolts(bench.Input(filter, u"Pitch"), 0, static_cast<float>(c.pitchVolts));
    if (filter->FindPlugByName(u"Resonance"))
        bench.SetVolts(bench.Input(filter, u"Resonance"), 0, static_cast<float>(c.resonanceVolts));
    // A Freq Scale value of 0 means 1 V per octave and 1 means 1 V per kHz, so 2 V there gives the
    // 2 kHz of the LowPass2kHzScale case.
    bench.SetValue(bench.Input(filter, u"Freq Scale"), 0, int32_t{c.perKilohertz ? 1 : 0});
    const BenchCapture& out = bench.Probe(filter, c.output);
    // Half a second lets each transient die out before the measurement starts.
    constexpr int64_t kSettle = 24000;
    // One tenth of a second. Every test frequency is a multiple of 10 Hz (440 Hz gives 44
    // periods), so the window holds whole periods.
    constexpr int64_t kMeasure = 4800; // whole periods of every test frequency
    bench.Run(kSettle + kMeasure);

    Complex in = 0.0;
    Complex measured = 0.0;
    // Multiplying by e^{-j omega t} and summing over whole periods keeps only the component at the
    // test tone. The ratio of the two sums is the complex gain at omega.
    for (int64_t t = kSettle; t < kSettle + kMeasure; ++t)
    {
        const Complex e = std::polar(1.0, -omega * static_cast<double>(t));
        in += 0.01 * std::sin(omega * static_cast<double>(t)) * e;
        measured += static_cast<double>(out.samples[static_cast<size_t>(t)]) * e;
    }
    const Complex response = measured / in;
    // Evaluated at z^-1 = e^{-j omega}, matching the phase convention of the sums.
    const Complex expected = c.expected(std::polar(1.0, -omega));
    // The tolerance is 0.5 % of |expected| near resonant peaks and 0.005 absolute elsewhere.
    EXPECT_NEAR(std::abs(response - expected), 0.0, 0.005 * std::max(1.0, std::abs(expected)))
        << "measured " << response << ", expected " << expected;
}

// Volts are passed to the bench as volts, but the formulas take resonance divided by 10 (5 V gives
// 0.5). LowPassAbove10V (12 V, 56 kHz, capped by onePole) and AllPassNegativePitch take the
// formula path instead of the tables. With 1 V per kHz, 3 V gives 3000 Hz and 5 V gives 5000 Hz.
INSTANTIATE_TEST_SUITE_P(
    ClassicFilters, FilterResponse,
    ::testing::Values(
        ResponseCase{"LowPass440at100", u"1 Pole LP", u"Output", 5.0, 0, false, 100, onePole(440, true)},
        ResponseCase{"LowPass440at1000", u"1 Pole LP", u"Output", 5.0, 0, false, 1000, onePole(440, true)},
        ResponseCase{"LowPass2kHzScale", u"1 Pole LP", u"Output", 2.0, 0, true, 5000, onePole(2000, true)},
        ResponseCase{"LowPassAbove10V", u"1 Pole LP", u"Output", 12.0, 0, false, 10000,
                     onePole(hzOf(12), true)},
        ResponseCase{"HighPass440at100", u"1 Pole HP", u"Output", 5.0, 0, false, 100, onePole(440, false)},
        ResponseCase{"HighPass3V", u"1 Pole HP", u"Output", 3.0, 0, false, 1000, onePole(hzOf(3), false)},
        ResponseCase{"AllPassAt300", u"All Pass", u"Output", 5.0, 5.0, false, 300, allPass(440, 0.5, true)},
        ResponseCase{"AllPassAt5000", u"All Pass", u"Output", 7.0, 2.0, false, 5000,
                     allPass(hzOf(7), 0.2, true)},
        ResponseCase{"AllPassNegativePitch", u"All Pass", u"Output", -1.0, 5.0, false, 100,
                     allPass(hzOf(-1), 0.5, false)},
        ResponseCase{"MoogAt200", u"Moog Filter", u"Output", 6.0, 5.0, false, 200, moog(hzOf(6), 0.5)},
        ResponseCase{"MoogAtCutoff", u"Moog Filter", u"Output", 5.0, 8.0, false, 440, moog(440, 0.8)},
        ResponseCase{"MoogKilohertz", u"Moog Filter", u"Output", 3.0, 2.0, true, 2000, moog(3000, 0.2)},
        ResponseCase{"SvLowPass", u"SV Filter", u"Low Pass", 5.0, 5.0, false, 300,
                     stateVariable(440, 0.5, SvOutput::kLow)},
        ResponseCase{"SvHighPass", u"SV Filter", u"Hi Pass", 6.0, 3.0, false, 500,
                     stateVariable(hzOf(6), 0.3, SvOutput::kHigh)},
        ResponseCase{"SvBandPass", u"SV Filter", u"Band Pass", 5.0, 9.0, false, 440,
                     stateVariable(440, 0.9, SvOutput::kBand)},
        ResponseCase{"SvBandReject", u"SV Filter", u"Band Reject", 5.0, 5.0, true, 1000,
                     stateVariable(5000, 0.5, SvOutput::kReject)}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

namespace
{
struct SettleCase
{
    const char16_t* id;
    const char16_t* output;
    // Compared after multiplying the sample by 10, so it is in volts. The high pass rests at 0 and
    // the band reject at high plus low, that is 0 + 3.
    float restingVolts; // the output's value once settled on a 3 V input
};

class FilterSettling : public ::testing::TestWithParam<SettleCase>
{
};
} // namespace

// A constant input at start gives the resting output from the first sample; the filter writes it
// for a block and sleeps.
TEST_P(FilterSettling, AConstantInputAtStartRestsAtOnceAndSleeps)
{
    const SettleCase& c = GetParam();
    ModuleTestBench bench(static_cast<float>(kRate));
    ug_base* filter = bench.AddModule(registeredType(c.id));
    bench.SetVolts(bench.Input(filter, u"Signal"), 0, 3.0f);
    const BenchCapture& out = bench.Probe(filter, c.output);
    // Every sample from t = 0 must already be the resting value, so the state must start on the
    // input rather than rise to it from 0.
    bench.Run(6 * kBlock);
    for (int64_t t = 0; t < 6 * kBlock; ++t)
        ASSERT_FLOAT_EQ(out.samples[static_cast<size_t>(t)] * 10.0f, c.restingVolts) << t;
    EXPECT_TRUE(bench.IsAsleep(filter));
    // Writing the resting value for one more block and then sleeping must finish within two
    // blocks.
    EXPECT_LE(bench.SleepTime(filter), 2 * kBlock);
}

INSTANTIATE_TEST_SUITE_P(ClassicFilters, FilterSettling,
                         ::testing::Values(SettleCase{u"1 Pole LP", u"Output", 3.0f},
                                           SettleCase{u"1 Pole HP", u"Output", 0.0f},
                                           SettleCase{u"SV Filter", u"Low Pass", 3.0f},
                                           SettleCase{u"SV Filter", u"Hi Pass", 0.0f},
                                           SettleCase{u"SV Filter", u"Band Reject", 3.0f}),
                         [](const ::testing::TestParamInfo<SettleCase>& info)
                         { return testNameOf(info.param.id) + testNameOf(info.param.output); });

TEST(OnePoleFilter, AStepSettlesAcrossHostBlocksThenRunsOutAndSleeps)
{
    ModuleTestBench bench(static_cast<float>(kRate));
    // Host blocks of 40 samples make the filter's ranges straddle block edges.
    bench.hostBlockSize = 40;
    ug_base* filter = bench.AddModule(registeredType(u"1 Pole LP"));
    UPlug* signal = bench.Input(filter, u"Signal");
    bench.SetVolts(signal, 0, 1.0f);
    bench.SetVolts(signal, 150, 4.0f);
    bench.SetVolts(bench.Input(filter, u"Pitch"), 0, 8.0f);
    const BenchCapture& out = bench.Probe(filter, u"Output");
    bench.Run(3000);

    // Pitch 8 V is 3520 Hz, so a = exp(-0.4608), about 0.631. The loop repeats the recursion in
    // float from the settled 1 V (0.1) towards the 4 V (0.4) step.
    const float a = std::exp(-2.0f * std::numbers::pi_v<float> * static_cast<float>(hzOf(8)) / 48000.0f);
    float y = 0.1f;
    for (int64_t t = 150; t < 400; ++t)
    {
        y = (y - 0.4f) * a + 0.4f;
        ASSERT_NEAR(out.samples[static_cast<size_t>(t)], y, 2e-6f) << t;
    }
    // After settling, the filter sets its state exactly to the input, so the last sample is
    // exactly 0.4.
    EXPECT_EQ(out.samples.back(), 0.4f);
    ASSERT_TRUE(bench.IsAsleep(filter));
    // Streaming from the step until the run-out block after settling has been written.
    EXPECT_EQ(out.states[out.states.size() - 2], (CapturedState{150, 2}));
    EXPECT_EQ(out.states.back().state, 1);
    EXPECT_EQ(bench.SleepTime(filter), out.states.back().time);
}

TEST(SvFilter, AStepSettlesAtTheNextCheckAndSleeps)
{
    ModuleTestBench bench(static_cast<float>(kRate));
    // The default Pitch and Resonance of the SV filter are 5 V each, as the pin test below shows.
    bench.hostBlockSize = 40;
    ug_base* filter = bench.AddModule(registeredType(u"SV Filter"));
    UPlug* signal = bench.Input(filter, u"Signal");
    bench.SetVolts(signal, 0, 1.0f);
    bench.SetVolts(signal, 1000, -2.0f);
    const BenchCapture& low = bench.Probe(filter, u"Low Pass");
    const BenchCapture& band = bench.Probe(filter, u"Band Pass");
    bench.Run(1000 + 48000 + 4 * kBlock);

    // The step rings (no jump to the new value), then rests on it.
    EXPECT_NE(low.samples[1001], -0.2f);
    EXPECT_NE(band.samples[1001], 0.0f);
    // The settle check runs a second apart, so the filter must not sleep before the first check
    // after the step at sample 1000, that is not before 49000.
    EXPECT_FALSE(bench.IsAsleep(filter) && bench.SleepTime(filter) < 49000);
    EXPECT_TRUE(bench.IsAsleep(filter));
    // Once settled, the outputs equal the input (-2 V, or -0.2) and band pass is exactly 0.
    EXPECT_EQ(low.samples.back(), -0.2f);
    EXPECT_EQ(band.samples.back(), 0.0f);
}

TEST(AllPassFilter, AStepIsFilteredNotSkipped)
{
    ModuleTestBench bench(static_cast<float>(kRate));
    ug_base* filter = bench.AddModule(registeredType(u"All Pass"));
    UPlug* signal = bench.Input(filter, u"Signal");
    bench.SetVolts(signal, 0, 0.0f);
    bench.SetVolts(signal, 500, 5.0f);
    const BenchCapture& out = bench.Probe(filter, u"Output");
    bench.Run(500 + 48000 + 4 * kBlock);

    // An all-pass answers a step first with k2 times it.
    const Response h = allPass(440, 0.5, true);
    // The default pins give 440 Hz and resonance 0.5, and h(0) is the all-pass's direct gain k2.
    const double k2 = h(0.0).real();
    EXPECT_NEAR(out.samples[500], 0.5 * k2, 1e-4);
    EXPECT_TRUE(bench.IsAsleep(filter));
    // An all-pass has a gain of 1 at DC, so it rests on the 5 V step.
    EXPECT_NEAR(out.samples.back(), 0.5f, 1e-6f);
}

// At a turnover of 0 Hz (1 V per kHz at or below 0 V) the all-pass's poles would sit on 1: the state
// would grow until rounding left nothing of the input. It keeps passing a signal at its level.
TEST(AllPassFilter, ATurnoverAtOrBelow0HzKeepsPassingTheSignal)
{
    // With 1 V per kHz, 0 V and -2 V both ask for a turnover of 0 Hz or less; the filter keeps it
    // at 5 Hz or more.
    for (const float pitch : {0.0f, -2.0f})
    {
        ModuleTestBench bench(static_cast<float>(kRate));
        ug_base* filter = bench.AddModule(registeredType(u"All Pass"));
        bench.SetStream(bench.Input(filter, u"Signal"), 0,
                        [](int64_t t) { return 0.1f + 0.3f * std::sin(0.05f * static_cast<float>(t)); });
        bench.SetVolts(bench.Input(filter, u"Pitch"), 0, pitch);
        bench.SetValue(bench.Input(filter, u"Freq Scale"), 0, int32_t{1});
        const BenchCapture& out = bench.Probe(filter, u"Output");
        bench.Run(48000);
        double power = 0.0;
        const size_t tail = 4800;
        for (size_t i = out.samples.size() - tail; i < out.samples.size(); ++i)
            power += static_cast<double>(out.samples[i]) * out.samples[i];
        // The input's RMS is sqrt(0.1^2 + 0.3^2 / 2), about 0.2345. The all-pass keeps each
        // component's level, so the output RMS of the last 4800 samples matches it.
        EXPECT_NEAR(std::sqrt(power / tail), std::sqrt(0.01 + 0.09 / 2.0), 0.01) << pitch;
    }
}

TEST(MoogFilter, TheLimiterNeverFlipsTheOutputSign)
{
    ModuleTestBench bench(static_cast<float>(kRate));
    ug_base* filter = bench.AddModule(registeredType(u"Moog Filter"));
    bench.SetStream(bench.Input(filter, u"Signal"), 0,
                    [](int64_t t) { return t % 400 < 200 ? 4.0f : -4.0f; });
    bench.SetVolts(bench.Input(filter, u"Resonance"), 0, 0.0f);
    bench.SetVolts(bench.Input(filter, u"Pitch"), 0, 9.0f);
    const BenchCapture& out = bench.Probe(filter, u"Output");
    bench.Run(2000);

    int zeros = 0;
    for (int64_t t = 1; t < 2000; ++t)
    {
        const float y = out.samples[static_cast<size_t>(t)];
        // 40 V drives the last stage past sqrt(6), where the cubic would turn it round.
        const float input = t % 400 < 200 ? 4.0f : -4.0f;
        const int64_t phase = t % 400;
        // The first 20 samples after each edge are skipped while the output crosses over. After
        // that the output's sign must follow the input's.
        if (phase > 20 && phase < 200)
        {
            ASSERT_GE(y, 0.0f) << t;
        }
        if (phase > 220)
        {
            ASSERT_LE(y, 0.0f) << t;
        }
        // The output's magnitude never exceeds the input's on any sample.
        ASSERT_LE(std::fabs(y), std::fabs(input)) << t;
        zeros += y == 0.0f ? 1 : 0;
    }
    // At least one sample must come out exactly 0.
    EXPECT_GT(zeros, 0);
}

TEST(MoogFilter, ADecayToSilenceSettlesAndSleeps)
{
    ModuleTestBench bench(static_cast<float>(kRate));
    ug_base* filter = bench.AddModule(registeredType(u"Moog Filter"));
    UPlug* signal = bench.Input(filter, u"Signal");
    bench.SetVolts(signal, 0, 3.0f);
    // After the step to 0 V at sample 300 the output must still be moving at 310, yet be asleep at
    // exactly 0 and static within one second.
    bench.SetVolts(signal, 300, 0.0f);
    const BenchCapture& out = bench.Probe(filter, u"Output");
    bench.Run(48000);
    EXPECT_NE(out.samples[310], 0.0f);
    EXPECT_TRUE(bench.IsAsleep(filter));
    EXPECT_EQ(out.samples.back(), 0.0f);
    EXPECT_EQ(out.states.back().state, 1);
}

TEST(SvFilter, ResonanceIsLimitedTo9Point992Volts)
{
    struct Pair
    {
        float volts;
        float sameAsSample;
    };
    for (const Pair pair : {Pair{12.0f, 0.9992f}, Pair{100.0f, 0.9992f}, Pair{-3.0f, 0.0f}})
    {
        ModuleTestBench bench(static_cast<float>(kRate));
        // Both filters share one bench. One gets the raw resonance, the other the value it should
        // be limited to. Streaming resonance makes the coefficients be computed per sample.
        auto add = [&](std::function<float(int64_t)> resonance)
        {
            ug_base* filter = bench.AddModule(registeredType(u"SV Filter"));
            bench.SetStream(bench.Input(filter, u"Signal"), 0,
                            [](int64_t t) { return 0.3f * std::sin(0.05f * static_cast<float>(t)); });
            bench.SetStream(bench.Input(filter, u"Resonance"), 0, std::move(resonance));
            return &bench.Probe(filter, u"Band Pass");
        };
        // The volts are converted to samples by the 0.1 factor: 12 V and 100 V must act as 0.9992
        // (9.992 V), and -3 V as 0.
        const BenchCapture* a = add([&](int64_t) { return pair.volts * 0.1f; });
        const BenchCapture* b = add([&](int64_t) { return pair.sameAsSample; });
        bench.Run(2000);
        // The Band Pass outputs must be equal sample for sample.
        EXPECT_EQ(a->samples, b->samples) << pair.volts;
    }
}

// A moving "Pitch" filters every sample with the coefficient of its own pitch, one sample after
// another, bit for bit whatever lengths and starts the ranges take (ranges of one sample are the
// sample-by-sample form): rising, falling and flat pitches, the table's ends, values beyond them,
// -0, infinities and NaN, on both scales and both filters.
TEST(OnePoleFilter, AMovingPitchGivesTheSampleBySampleOutputInRangesOfAnyLength)
{
    // Pitch is given in samples (0 to 1 spans 0 to 10 V), in a 200-sample cycle of four 50-sample
    // phases. The rising phase goes from -0.1 to 1.125, past both table ends.
    const auto pitch = [](int64_t t)
    {
        const float step = static_cast<float>(t % 50);
        switch (t / 50 % 4)
        {
        case 0:
            return -0.1f + 0.025f * step; // rising past both ends of the table
        case 1:
            return 0.9f - 0.017f * step; // falling
        case 2:
            return 0.4321f; // flat
        default:
        {
            const float extremes[] = {0.0f,     1.0f,      -0.0f, 1.0000001f,  -1e-30f,
                                      INFINITY, -INFINITY, NAN,   0.99999994f, 1e-30f};
            return extremes[t % 10];
        }
        }
    };
    const auto signal = [](int64_t t) { return 0.3f * std::sin(0.07f * static_cast<float>(t)) + 0.05f; };
    for (const char16_t* type : {u"1 Pole LP", u"1 Pole HP"})
    {
        for (const int32_t scale : {0, 1})
        {
            std::vector<float> outputs;
            // The first run, with one-sample host blocks, is the sample-by-sample reference. Each
            // later block size must match it bit for bit.
            for (const int32_t hostBlock : {1, 3, 5, 7, 13, 96})
            {
                ModuleTestBench bench(static_cast<float>(kRate));
                bench.hostBlockSize = hostBlock;
                ug_base* filter = bench.AddModule(registeredType(type));
                bench.SetValue(bench.Input(filter, u"Freq Scale"), 0, scale);
                bench.SetStream(bench.Input(filter, u"Signal"), 0, signal);
                bench.SetStream(bench.Input(filter, u"Pitch"), 0, pitch);
                const BenchCapture& out = bench.Probe(filter, u"Output");
                bench.Run(400);
                if (outputs.empty())
                {
                    outputs = out.samples;
                    continue;
                }
                for (size_t t = 0; t < outputs.size(); ++t)
                    ASSERT_EQ(std::bit_cast<uint32_t>(out.samples[t]), std::bit_cast<uint32_t>(outputs[t]))
                        << testNameOf(type) << ", scale " << scale << ", host blocks of " << hostBlock
                        << ", sample " << t;
            }
        }
    }
}

TEST(OnePoleFilter, ARunawayStateIsResetAtTheNextRange)
{
    ModuleTestBench bench(static_cast<float>(kRate));
    ug_base* filter = bench.AddModule(registeredType(u"1 Pole LP"));
    // At sample 100, (y - inf) a + inf is NaN, so the state turns NaN and sample 101 shows it.
    bench.SetStream(bench.Input(filter, u"Signal"), 0, [](int64_t t) { return t == 100 ? INFINITY : 0.1f; });
    const BenchCapture& out = bench.Probe(filter, u"Output");
    bench.Run(100 + 120 * kBlock);
    EXPECT_TRUE(std::isnan(out.samples[101]));
    // The state is reset at the start of the next process call, so everything from one block after
    // the fault on must be finite. The output then settles back on 0.1.
    EXPECT_TRUE(std::all_of(out.samples.begin() + 100 + kBlock, out.samples.end(),
                            [](float y) { return std::isfinite(y); }));
    EXPECT_NEAR(out.samples.back(), 0.1f, 1e-6f);
}

TEST(FilterPins, SvAndMoogDescribeTheirPins)
{
    ModuleTestBench bench;
    const std::u16string freqScale = u"1 Volt/Octave, 1 Volt/kHz ";
    // In each row the second field is 0 for inputs and 1 for outputs, followed by the data type,
    // the default, the enum or range text and the flags.
    EXPECT_EQ(describedPins(*bench.AddModule(registeredType(u"SV Filter"))),
              (std::vector<PinRow>{{u"Signal", 0, DT_VOLTS, u"0", u"", 0x200},
                                   {u"Pitch", 0, DT_VOLTS, u"5", u"", 1},
                                   {u"Resonance", 0, DT_VOLTS, u"5", u"", 1},
                                   {u"Low Pass", 1, DT_VOLTS, u"0", u"", 0},
                                   {u"Hi Pass", 1, DT_VOLTS, u"0", u"", 0},
                                   {u"Band Pass", 1, DT_VOLTS, u"0", u"", 0},
                                   {u"Band Reject", 1, DT_VOLTS, u"0", u"", 0},
                                   {u"Freq Scale", 0, DT_ENUM, u"0", freqScale, 0x40001}}));
    EXPECT_EQ(describedPins(*bench.AddModule(registeredType(u"Moog Filter"))),
              (std::vector<PinRow>{{u"Signal", 0, DT_VOLTS, u"0", u"", 0x200},
                                   {u"Pitch", 0, DT_VOLTS, u"5", u"", 1},
                                   {u"Resonance", 0, DT_VOLTS, u"5", u"", 1},
                                   {u"Output", 1, DT_VOLTS, u"0", u"", 0},
                                   {u"Mode", 0, DT_ENUM, u"0", u"4 Pole LP", 0x100},
                                   {u"Boost/Cut", 0, DT_VOLTS, u"0", u"10,-10,10,-10", 0x101},
                                   {u"Freq Scale", 0, DT_ENUM, u"0", freqScale, 0x40001}}));
    const std::vector<PinRow> onePole = describedPins(*bench.AddModule(registeredType(u"1 Pole LP")));
    // Low pass and high pass describe identical pins; their four rows end with Freq Scale.
    EXPECT_EQ(onePole, describedPins(*bench.AddModule(registeredType(u"1 Pole HP"))));
    ASSERT_EQ(onePole.size(), 4u);
    EXPECT_EQ(onePole[3], (PinRow{u"Freq Scale", 0, DT_ENUM, u"0", freqScale, 0x40001}));
}

// Below 0 V at 1 V per kHz the frequency is 0 rather than negative: the state holds instead of
// growing without bound.
TEST(FilterPins, NegativeKilohertzPitchesHoldTheFilters)
{
    const std::pair<const char16_t*, const char16_t*> filters[] = {
        {u"1 Pole LP", u"Output"}, {u"Moog Filter", u"Output"}, {u"SV Filter", u"Low Pass"}};
    for (const auto& [id, output] : filters)
    {
        ModuleTestBench bench(static_cast<float>(kRate));
        ug_base* filter = bench.AddModule(registeredType(id));
        bench.SetStream(bench.Input(filter, u"Signal"), 0,
                        [](int64_t t) { return 0.3f * std::sin(0.05f * static_cast<float>(t)); });
        // -2 V at 1 V per kHz is a negative frequency. It must become 0 Hz, where the one-pole's a
        // is exp(0) = 1 and the state simply holds.
        bench.SetVolts(bench.Input(filter, u"Pitch"), 0, -2.0f);
        bench.SetValue(bench.Input(filter, u"Freq Scale"), 0, int32_t{1});
        const BenchCapture& out = bench.Probe(filter, output);
        bench.Run(20000);
        // The input never exceeds 0.3, so any output beyond 1 (10 V) means the state has run away.
        for (float y : out.samples)
            ASSERT_LE(std::fabs(y), 1.0f) << testNameOf(id);
    }
}

TEST(OnePoleSteps, FollowTheRecursionSampleBySampleAndRestExactlyOnAConstant)
{
    // Lengths below, at and between vectors of four and pairs of them, with the tail after them,
    // starting at every alignment of a buffer, written beside the input and over it.
    std::vector<float> signal(600);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = std::sin(0.37f * static_cast<float>(n)) + (n % 100 > 50 ? 1.5f : 0.0f);
    // Lengths 0 to 40, then 103, 512 and 595. With offsets up to 3, the largest read ends at 598,
    // inside the 600 samples.
    std::vector<int32_t> lengths(41);
    std::iota(lengths.begin(), lengths.end(), 0);
    lengths.insert(lengths.end(), {103, 512, 595});
    // a = 0 makes the output equal the input, while 0.9999 barely moves it.
    for (const float a : {0.0f, 0.5f, 0.937f, 0.9999f})
    {
        for (const int32_t length : lengths)
        {
            for (int32_t offset = 0; offset < 4; ++offset)
            {
                const float* x = signal.data() + offset;
                std::vector<float> low(static_cast<size_t>(length)), high(low.size());
                std::vector<float> inPlace(x, x + length);
                // runOnePole returns the end state y, starting from 0.25, for both the low pass
                // and the high pass. With length 0 it returns the start state unchanged.
                const float endLow = runOnePole<true>(x, low.data(), length, a, 0.25f);
                const float endHigh = runOnePole<false>(x, high.data(), length, a, 0.25f);
                // Writing over the input must give the same end state and the same samples as
                // writing beside it.
                EXPECT_EQ(runOnePole<true>(inPlace.data(), inPlace.data(), length, a, 0.25f), endLow);
                // The reference recursion runs in double, hence the 1e-5 tolerance.
                double y = 0.25;
                for (size_t n = 0; n < low.size(); ++n)
                {
                    y = (y - x[n]) * a + x[n];
                    ASSERT_NEAR(low[n], y, 1e-5) << "a " << a << " length " << length << " sample " << n;
                    ASSERT_NEAR(high[n], x[n] - y, 1e-5)
                        << "a " << a << " length " << length << " sample " << n;
                    ASSERT_EQ(inPlace[n], low[n]) << "a " << a << " length " << length << " sample " << n;
                }
                EXPECT_EQ(endLow, low.empty() ? 0.25f : low.back());
                EXPECT_EQ(endHigh, endLow);
            }
        }
    }

    // Resting on a constant input, it stays exactly there (and the high pass exactly at 0).
    std::vector<float> constant(1000, 3.0f), out(1000);
    // With the state equal to the input, (3 - 3) * 0.99 + 3 is exactly 3 on every sample, and the
    // high pass, 3 - 3, is exactly 0.
    EXPECT_EQ(runOnePole<true>(constant.data(), out.data(), 1000, 0.99f, 3.0f), 3.0f);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 3.0f; }));
    runOnePole<false>(constant.data(), out.data(), 1000, 0.99f, 3.0f);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// A batch of filters gives, bit for bit, what each filter run alone in the batch's order gives:
// lanes on shared inputs with equal or nearly equal coefficients and states (one unit apart, -0 and
// +0), lanes that write over a shared input, every lane count from 1 to 200 and sample counts from
// 0 to 200, both filter types.
TEST(OnePoleSteps, ABatchOfLanesGivesWhatEachLaneAloneGives)
{
    // A fixed seed makes each run draw the same lanes.
    std::mt19937 random(86);
    std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
    const auto check = [&](int32_t laneCount, int32_t samples, auto lowPass)
    {
        constexpr bool kLowPass = decltype(lowPass)::value;
        // About four lanes per input, at least one, so many lanes read the same input.
        const int32_t inputCount = std::max(1, laneCount / 4);
        // Each block has one more slot than the sample count, so the stride is never 0 when
        // samples is 0.
        const size_t stride = static_cast<size_t>(samples) + 1;
        // The inputs, then each lane's own output.
        std::vector<float> memory((static_cast<size_t>(inputCount) + static_cast<size_t>(laneCount)) *
                                  stride);
        for (float& v : memory)
            v = sample(random);
        const float a = 0.93f;
        // These states and coefficients make lanes equal, or one unit apart, or differ only in the
        // sign of 0. Grouping lanes by equal values must therefore compare bits exactly.
        const float states[] = {0.25f, 0.0f, -0.0f, std::nextafter(0.25f, 1.0f)};
        const float coefficients[] = {a, a, a, std::nextafter(a, 0.0f)};
        std::vector<OnePoleLane> lanes(static_cast<size_t>(laneCount));
        for (int32_t i = 0; i < laneCount; ++i)
        {
            const size_t input =
                std::uniform_int_distribution<size_t>(0, static_cast<size_t>(inputCount) - 1)(random);
            float* x = memory.data() + input * stride;
            // One lane in 16 writes over its input. Later lanes reading that input then see the
            // written samples, which is why the reference runs lanes in order.
            const bool overInput = std::uniform_int_distribution<int>(0, 15)(random) == 0;
            float* out = overInput ? x
                                   : memory.data() +
                                         (static_cast<size_t>(inputCount) + static_cast<size_t>(i)) * stride;
            // Each lane holds its input, output, coefficient and state in that order. One in eight
            // gets a random state instead of one of the near-equal ones.
            lanes[static_cast<size_t>(i)] = {x, out, coefficients[random() % 4],
                                             random() % 8 == 0 ? sample(random) : states[random() % 4]};
        }
        // Each lane alone, in order, on a copy of the memory.
        std::vector<float> alone = memory;
        std::vector<float> endStates;
        for (const OnePoleLane& lane : lanes)
            endStates.push_back(runOnePole<kLowPass>(alone.data() + (lane.x - memory.data()),
                                                     alone.data() + (lane.out - memory.data()), samples,
                                                     lane.a, lane.y));
        // The batch must leave every memory word and every lane's end state bit for bit equal to
        // the reference.
        runOnePoleLanes<kLowPass>(lanes.data(), laneCount, samples);
        for (size_t n = 0; n < memory.size(); ++n)
            ASSERT_EQ(std::bit_cast<uint32_t>(memory[n]), std::bit_cast<uint32_t>(alone[n]))
                << "lanes " << laneCount << " samples " << samples << " at " << n << " low pass " << kLowPass;
        for (size_t i = 0; i < lanes.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(lanes[i].y), std::bit_cast<uint32_t>(endStates[i]))
                << "lanes " << laneCount << " samples " << samples << " lane " << i;
    };
    // Every lane count from 1 to 200, with sample counts varied by taking the count modulo 71 and
    // 131.
    for (int32_t laneCount = 1; laneCount <= 200; ++laneCount)
    {
        check(laneCount, laneCount % 71, std::true_type{});
        check(laneCount, (laneCount * 7) % 131, std::false_type{});
    }
    // Then 24 lanes with every sample count from 0 to 200.
    for (int32_t samples = 0; samples <= 200; ++samples)
    {
        check(24, samples, std::true_type{});
        check(24, samples, std::false_type{});
    }
}
