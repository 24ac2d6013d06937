#include "engine/master/elliptic_lowpass.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

// The prototype follows the classical construction: the elliptic rational function's zeros and
// poles come from Jacobi elliptic functions, evaluated (for complex arguments too) by descending
// Landen transformations of the modulus, which converge to the circular functions within a few
// steps. Arguments are normalised to the quarter period: sn(u K, k) and cd(u K, k).
namespace
{
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// The Landen sequence of a modulus k: k_0 = k, k_n = (k_{n-1} / (1 + k'_{n-1}))^2, until it is
// negligible. The moduli fall quadratically: eight steps are well past double precision for every
// modulus these designs use.
struct LandenSequence
{
    static constexpr int32_t kSteps = 8;
    std::array<double, kSteps + 1> k{};

    explicit LandenSequence(double modulus)
    {
        k[0] = modulus;
        for (int32_t n = 1; n <= kSteps; ++n)
        {
            const double prime = std::sqrt(std::max(0.0, 1.0 - k[n - 1] * k[n - 1]));
            const double q = k[n - 1] / (1.0 + prime);
            k[n] = q * q;
        }
    }

    // The complete elliptic integral K(k).
    double QuarterPeriod() const
    {
        double product = 1.0;
        for (int32_t n = 1; n <= kSteps; ++n)
            product *= 1.0 + k[n];
        return 0.5 * kPi * product;
    }

    // Climbs from the circular value w of the last modulus back to the first one.
    Complex Ascend(Complex w) const
    {
        for (int32_t n = kSteps; n >= 1; --n)
            w = (1.0 + k[n]) * w / (1.0 + k[n] * w * w);
        return w;
    }

    // sn(u K, k).
    Complex Sn(Complex u) const { return Ascend(std::sin(u * (0.5 * kPi))); }

    // cd(u K, k) = sn((1 - u) K, k).
    Complex Cd(Complex u) const { return Ascend(std::cos(u * (0.5 * kPi))); }

    // The u with sn(u K, k) = w.
    Complex InverseSn(Complex w) const
    {
        for (int32_t n = 1; n <= kSteps; ++n)
            w = 2.0 * w / ((1.0 + k[n]) * (1.0 + std::sqrt(1.0 - k[n - 1] * k[n - 1] * w * w)));
        return std::asin(w) * (2.0 / kPi);
    }
};

struct Prototype
{
    int32_t pairCount = 0;
    bool hasRealPole = false;
    std::array<Complex, kEllipticMaxOrder / 2> poles{}; // upper half of each conjugate pair
    std::array<double, kEllipticMaxOrder / 2> zeros{};  // each pair's zero at +-j zeros[i]
    double realPole = 0.0;
    double epsilonPass = 0.0;
};

// The analog prototype of `order` with its passband edge at 1 rad/s.
Prototype DesignPrototype(int32_t order)
{
    Prototype p;
    p.pairCount = order / 2;
    p.hasRealPole = (order % 2) != 0;
    p.epsilonPass = std::sqrt(std::pow(10.0, kEllipticPassbandRippleDb / 10.0) - 1.0);

    // Selectivity k, and the modulus k1 = epsilonPass / epsilonStop that the degree equation ties
    // to it: k1 = k^N * prod sn^4(u_i K, k), u_i = (2i - 1) / N.
    const double k = 1.0 / kEllipticStopbandRatio;
    const LandenSequence selectivity(k);
    double k1 = std::pow(k, order);
    for (int32_t i = 1; i <= p.pairCount; ++i)
    {
        const double u = (2.0 * i - 1.0) / order;
        k1 *= std::pow(selectivity.Sn(u).real(), 4.0);
    }

    // v0 places the poles off the imaginary axis: sn(j v0 N K1, k1) = j / epsilonPass.
    const LandenSequence degree(k1);
    const double v0 = (degree.InverseSn(Complex(0.0, 1.0 / p.epsilonPass)) / Complex(0.0, order)).real();

    for (int32_t i = 0; i < p.pairCount; ++i)
    {
        const double u = (2.0 * i + 1.0) / order;
        p.zeros[i] = 1.0 / (k * selectivity.Cd(u).real());
        const Complex pole = Complex(0.0, 1.0) * selectivity.Cd(Complex(u, -v0));
        p.poles[i] = Complex(-std::abs(pole.real()), std::abs(pole.imag()));
    }
    if (p.hasRealPole)
        p.realPole = -std::abs((Complex(0.0, 1.0) * selectivity.Sn(Complex(0.0, v0))).real());
    return p;
}

// The bilinear transform of an analog root s, the prototype's edge prewarped onto the cutoff.
Complex Bilinear(Complex s, double prewarp)
{
    return (1.0 + s * prewarp) / (1.0 - s * prewarp);
}
} // namespace

void BiquadCascade::Clear()
{
    for (BiquadSection& section : sections)
        section.w1 = section.w2 = 0.0f;
}

BiquadCascade DesignEllipticLowPass(int32_t order, double cutoff)
{
    order = std::clamp(order, kEllipticMinOrder, kEllipticMaxOrder);
    const Prototype prototype = DesignPrototype(order);
    const double prewarp = std::tan(kPi * cutoff);

    BiquadCascade cascade;
    // Each section gets unit gain at DC; an even order's DC lies at the bottom of the ripple.
    double dcGain =
        (order % 2) != 0 ? 1.0 : 1.0 / std::sqrt(1.0 + prototype.epsilonPass * prototype.epsilonPass);
    for (int32_t i = 0; i < prototype.pairCount; ++i)
    {
        const Complex pole = Bilinear(prototype.poles[i], prewarp);
        const Complex zero = Bilinear(Complex(0.0, prototype.zeros[i]), prewarp);
        const double a1 = -2.0 * pole.real();
        const double a2 = std::norm(pole);
        const double c1 = -2.0 * zero.real();
        const double c2 = std::norm(zero);
        const double gain = dcGain * (1.0 + a1 + a2) / (1.0 + c1 + c2);
        dcGain = 1.0;
        BiquadSection& section = cascade.sections[cascade.sectionCount++];
        section.b0 = static_cast<float>(gain);
        section.b1 = static_cast<float>(gain * c1);
        section.b2 = static_cast<float>(gain * c2);
        section.a1 = static_cast<float>(a1);
        section.a2 = static_cast<float>(a2);
    }
    if (prototype.hasRealPole)
    {
        // Its zero lies at infinity in the prototype, at z = -1 after the transform.
        const double a1 = -Bilinear(prototype.realPole, prewarp).real();
        const double gain = 0.5 * (1.0 + a1);
        BiquadSection& section = cascade.sections[cascade.sectionCount++];
        section.b0 = static_cast<float>(gain);
        section.b1 = static_cast<float>(gain);
        section.a1 = static_cast<float>(a1);
    }
    return cascade;
}
