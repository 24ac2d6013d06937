/*
 * Checks DesignEllipticLowPass against its header's promises using the stored float coefficients.
 * The frequency response is computed analytically and swept over the passband and stopband for
 * each order and oversampling factor. Further tests check one reference design point, the poles'
 * stability in float and the clamping of the order. Finally, sines run through Run must come out
 * at the computed gain.
 */
#include "engine/master/elliptic_lowpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// The gain in dB at `frequency` (cycles per sample) of the stored float coefficients.
double GainDb(const BiquadCascade& cascade, double frequency)
{
    // This unit phasor plays z^-1, so each section's response is (b0 + b1 z^-1 + b2 z^-2) / (1 +
    // a1 z^-1 + a2 z^-2), matching Run's difference equation.
    const Complex z = std::polar(1.0, -2.0 * kPi * frequency); // z^-1
    Complex response = 1.0;
    for (int32_t i = 0; i < cascade.sectionCount; ++i)
    {
        const BiquadSection& s = cascade.sections[i];
        response *= (double(s.b0) + double(s.b1) * z + double(s.b2) * z * z) /
                    (1.0 + double(s.a1) * z + double(s.a2) * z * z);
    }
    return 20.0 * std::log10(std::abs(response));
}

// The digital stopband edge: the prototype's edge ratio through the prewarped bilinear transform.
double StopbandEdge(double cutoff)
{
    // Inverts the prewarp. For example, a cutoff of 0.23 gives an edge of 0.243895, the frequency
    // the reference test probes.
    return std::atan(kEllipticStopbandRatio * std::tan(kPi * cutoff)) / kPi;
}

// The largest gain over the stopband, sampled densely near its edge (where the lobes are narrow)
// and across the whole band.
double MaxStopbandGainDb(const BiquadCascade& cascade, double cutoff)
{
    const double edge = StopbandEdge(cutoff);
    const double prewarp = std::tan(kPi * cutoff);
    double peak = -1000.0;
    constexpr int32_t kPoints = 40000;
    for (int32_t i = 0; i <= kPoints; ++i)
    {
        // One sweep steps the analog frequency from the edge ratio to 20, which the arctangent
        // crowds toward the edge. The other steps linearly from the digital edge to 0.5. Each
        // sweep takes 40001 points.
        const double analog = kEllipticStopbandRatio + (20.0 - kEllipticStopbandRatio) * i / kPoints;
        peak = std::max(peak, GainDb(cascade, std::atan(analog * prewarp) / kPi));
        peak = std::max(peak, GainDb(cascade, edge + (0.5 - edge) * i / kPoints));
    }
    return peak;
}

struct OrderCase
{
    int32_t order;
    double stopbandDb;
};

class EllipticDesign : public testing::TestWithParam<OrderCase>
{
};

TEST_P(EllipticDesign, MeetsItsMaskAtEveryFactor)
{
    const OrderCase c = GetParam();
    for (int32_t factor : {2, 4, 8, 16})
    {
        SCOPED_TRACE(testing::Message() << "order " << c.order << ", factor " << factor);
        // 0.46 / factor stays below 0.5 / factor, for example 0.23 at factor 2 and 0.02875 at
        // factor 16.
        const double cutoff = 0.46 / factor;
        const BiquadCascade cascade = DesignEllipticLowPass(c.order, cutoff);
        // One section per pole pair plus one for an odd pole, for example order 7 gives 4
        // sections.
        EXPECT_EQ(cascade.sectionCount, (c.order + 1) / 2);

        // Odd orders peak at DC (0 dB), while even orders sit at the bottom of the 1 dB ripple
        // there.
        const double dcDb = c.order % 2 != 0 ? 0.0 : -1.0;
        EXPECT_NEAR(GainDb(cascade, 0.0), dcDb, 0.005);
        EXPECT_NEAR(GainDb(cascade, cutoff), -1.0, 0.005);

        // passMin starts at 0 and passMax at -1000, so each one only records what the sweep finds.
        // The 0.005 dB margins allow for float coefficients.
        double passMin = 0.0;
        double passMax = -1000.0;
        for (int32_t i = 0; i <= 4000; ++i)
        {
            const double gain = GainDb(cascade, cutoff * i / 4000);
            passMin = std::min(passMin, gain);
            passMax = std::max(passMax, gain);
        }
        EXPECT_GE(passMin, -1.005);
        EXPECT_LE(passMax, 0.005);

        // The largest stopband gain must equal the order's expected attenuation within 0.05 dB.
        EXPECT_NEAR(MaxStopbandGainDb(cascade, cutoff), -c.stopbandDb, 0.05);
    }
}

// Each order step adds about 9.5 dB of attenuation, from 10.99 dB at order 3 to 77.04 dB at order
// 10.
INSTANTIATE_TEST_SUITE_P(Orders, EllipticDesign,
                         testing::Values(OrderCase{3, 10.99}, OrderCase{4, 20.12}, OrderCase{5, 29.57},
                                         OrderCase{6, 39.06}, OrderCase{7, 48.56}, OrderCase{8, 58.05},
                                         OrderCase{9, 67.55}, OrderCase{10, 77.04}));

TEST(EllipticDesignReference, Order7AtFactor2)
{
    const BiquadCascade cascade = DesignEllipticLowPass(7, 0.23);
    EXPECT_NEAR(GainDb(cascade, 0.0), 0.0, 0.001);
    EXPECT_NEAR(GainDb(cascade, 0.23), -1.0, 0.001);
    // This is the stopband edge for cutoff 0.23, at the same -48.56 dB listed for order 7 above.
    EXPECT_NEAR(GainDb(cascade, 0.243895), -48.555, 0.01);
    // A first-order section closes an odd cascade.
    EXPECT_EQ(cascade.sectionCount, 4);
    EXPECT_EQ(cascade.sections[3].a2, 0.0f);
    EXPECT_EQ(cascade.sections[3].b2, 0.0f);
}

TEST(EllipticDesignStability, EveryPoleInsideTheUnitCircleInFloat)
{
    for (int32_t order = kEllipticMinOrder; order <= kEllipticMaxOrder; ++order)
    {
        for (int32_t factor : {2, 4, 8, 16, 32, 64})
        {
            SCOPED_TRACE(testing::Message() << "order " << order << ", factor " << factor);
            const BiquadCascade cascade = DesignEllipticLowPass(order, 0.46 / factor);
            for (int32_t i = 0; i < cascade.sectionCount; ++i)
            {
                // Roots of z^2 + a1 z + a2 from the stored floats.
                const double a1 = cascade.sections[i].a1;
                const double a2 = cascade.sections[i].a2;
                // The complex square root handles both real and complex-conjugate roots. For a
                // first-order section (a2 = 0) the roots are 0 and -a1.
                const Complex root = std::sqrt(Complex(a1 * a1 - 4.0 * a2));
                EXPECT_LT(std::abs((-a1 + root) / 2.0), 1.0);
                EXPECT_LT(std::abs((-a1 - root) / 2.0), 1.0);
            }
        }
    }
}

TEST(EllipticDesignOrder, IsTakenWithinTheDesignedRange)
{
    // Order 0 is raised to 3 (two sections), order 1 designs exactly like 3, and order 14 is cut
    // to 10 (five sections).
    EXPECT_EQ(DesignEllipticLowPass(0, 0.23).sectionCount, 2);
    EXPECT_NEAR(GainDb(DesignEllipticLowPass(1, 0.23), 0.243895),
                GainDb(DesignEllipticLowPass(3, 0.23), 0.243895), 1e-9);
    EXPECT_EQ(DesignEllipticLowPass(14, 0.23).sectionCount, 5);
}

// The level in dB of a sine of `frequency` after the cascade, from its correlation over the last
// `measured` samples (a whole number of periods).
double RunSineLevelDb(BiquadCascade& cascade, double frequency, int32_t settle, int32_t measured)
{
    // Correlating with e^(-j2πfn) picks out the sine's component. The settle samples let the
    // transient die before measuring starts.
    Complex sum = 0.0;
    for (int32_t n = 0; n < settle + measured; ++n)
    {
        const float y = cascade.Run(static_cast<float>(std::sin(2.0 * kPi * frequency * n)));
        if (n >= settle)
            sum += double(y) * std::polar(1.0, -2.0 * kPi * frequency * n);
    }
    // A sine of amplitude A correlated over N samples gives |sum| = A·N/2, hence the factor 2 /
    // measured.
    return 20.0 * std::log10(2.0 * std::abs(sum) / measured);
}

TEST(EllipticCascadeRun, SinesComeOutAtTheDesignedGain)
{
    BiquadCascade cascade = DesignEllipticLowPass(7, 0.23);
    for (double frequency : {0.1, 0.26, 0.4})
    {
        SCOPED_TRACE(frequency);
        // Clearing the state keeps one frequency's tail out of the next measurement.
        cascade.Clear();
        EXPECT_NEAR(RunSineLevelDb(cascade, frequency, 20000, 4000), GainDb(cascade, frequency), 0.05);
    }
    // 0.26 lies beyond the 0.243895 stopband edge, so it must come out at least 48.5 dB down.
    EXPECT_LE(RunSineLevelDb(cascade, 0.26, 20000, 4000), -48.5);
}
} // namespace
