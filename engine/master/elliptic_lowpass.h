#pragma once
// The elliptic (Cauer) low-pass that an oversampler's output side filters with before it decimates.
// Designed in double from an analog prototype with a 1 dB passband ripple and a stopband edge
// kEllipticStopbandRatio times the passband edge, moved to the digital domain by the bilinear
// transform prewarped so that the passband edge lands exactly on the cutoff (-1 dB there); the
// stopband attenuation follows from the order (about 11 dB at order 3, 77 dB at order 10). Stored
// as float second-order sections in direct form II, a first-order section last for odd orders.
//
// Designing allocates nothing and may run on any thread; a cascade's Run is for its one owner.

#include <array>
#include <cstdint>

// Stopband edge over passband edge in the analog prototype: 1 + 5 e^-4.
constexpr double kEllipticStopbandRatio = 1.0915781944436709;
constexpr double kEllipticPassbandRippleDb = 1.0;
constexpr int32_t kEllipticMinOrder = 3;
constexpr int32_t kEllipticMaxOrder = 10;

// One section: w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2 (b2 = a2 = 0 for a first-order one).
struct BiquadSection
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float w1 = 0.0f;
    float w2 = 0.0f;

    float Run(float x)
    {
        const float w = x - a1 * w1 - a2 * w2;
        const float y = b0 * w + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
};

struct BiquadCascade
{
    std::array<BiquadSection, (kEllipticMaxOrder + 1) / 2> sections{};
    int32_t sectionCount = 0;

    // [any thread] One sample through every section in order.
    float Run(float x)
    {
        for (int32_t i = 0; i < sectionCount; ++i)
            x = sections[i].Run(x);
        return x;
    }

    // [any thread] Zeroes the sections' states, keeping the coefficients.
    void Clear();
};

// [any thread, no allocation] The low-pass of `order` (taken within kEllipticMinOrder ..
// kEllipticMaxOrder) with its passband edge at `cutoff` cycles per sample (0 < cutoff < 0.5): DC gain
// 0 dB for odd orders and -1 dB for even ones, -1 dB at the cutoff, states zero.
BiquadCascade DesignEllipticLowPass(int32_t order, double cutoff);
