#pragma once
// The design of "Halvane 64X", the shipped 64-channel effect: a tremolo per channel whose level
// moves with one of eight LFOs bent through a chosen curve.
//
// Each of the 64 mono inputs reaches its output through two "Level Adj" modules. The first takes
// the channel's modulation; the second the channel's "Level n" parameter (0 to 10 V, 10 V unity).
// The modulation of channel c comes from LFO (c mod 8):
//   the LFO is an "Oscillator" (sine) at "LFO k Rate" Hz;
//   its sine, raised to 0..10 V ("Subtract"), is scaled by "LFO k Depth" percent ("Divide" by 100,
//   "Multiply") into the modulation amount;
//   64 "KV_Waveshaper" modules, sixteen in each of four bank containers, bend every LFO through
//   every one of the eight curves of `kCurves`; in front of each, a "Clipper" holds the amount
//   within 0..10 V (depths above 100 % hold it at full for part of each cycle) and a "Subtract"
//   centres it on 0 V, the input range of the shaper curves (-5 V: no modulation, +5 V: full);
//   "Shape Interpolation" (through a "Voltage To List") chooses how the curves are drawn between
//   their nodes; the "Custom" curve is the text of "Custom Shape", a "Text Entry" that the panel's
//   shape editor writes;
//   a "Switch (Many->1)" per channel, the channel selector, takes the LFO bent through the curve
//   that "Bank b Shape" names for the channel's bank of sixteen channels (b = c / 16), a 500 Hz
//   "1 Pole LP" rounds off its steps (curve changes, the edges of "Gate" and "Pulse") so they do
//   not click, and a "Subtract" raises it by 5 V into the level (10 V passes the channel
//   unchanged).
//
// With the default parameters, channel c's level is
//   gain(t) = 1 - depth * (1 + sin(2 pi rate t)) / 2,   rate = kDefaultRatesHz[c % 8],
//   depth = kDefaultDepthPercent / 100,
// between 1 - depth and 1 (every bank starts on the "Linear" curve).

#include "tools/halvane/patch.h"

#include <array>

namespace halvane
{

inline constexpr int kChannels = 64;
inline constexpr int kLfos = 8;
inline constexpr int kBanks = 4;
inline constexpr int kChannelsPerBank = kChannels / kBanks;

struct Curve
{
    const char* name;
    // Nodes (x, y) in volts, both within -5..5: x is the modulation amount (-5 V none, +5 V full),
    // y + 5 V the channel's level (10 V passes it unchanged).
    const char* shape;
};

// The curves, in the order of the "Bank b Shape" lists.
inline constexpr std::array<Curve, 8> kCurves = {{
    {"Linear", "(-5,5)(5,-5)"},
    {"Soft", "(-5,5)(-2,4.5)(1,2)(5,-5)"},
    {"Deep", "(-5,5)(-2.5,-1)(0,-3.5)(5,-5)"},
    {"Gate", "(-5,5)(-0.25,5)(0.25,-5)(5,-5)"},
    {"Steep", "(-5,5)(-3,5)(3,-5)(5,-5)"},
    {"Bounce", "(-5,5)(0,-5)(5,5)"},
    {"Pulse", "(-5,5)(3,5)(3.5,-5)(5,-5)"},
    {"Custom", "(-5,5)(5,5)"},
}};
// "Custom" bends the LFOs through the shape drawn in the panel's shape editor, carried by the text
// parameter "Custom Shape"; its text above is that parameter's default (flat: no modulation).
inline constexpr size_t kCustomCurve = kCurves.size() - 1;
inline constexpr int kCurvesPerBankContainer = static_cast<int>(kCurves.size()) / kBanks;

inline constexpr std::array<double, kLfos> kDefaultRatesHz = {1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0};
inline constexpr double kMinimumRateHz = 0.05;
inline constexpr double kMaximumRateHz = 20.0;
inline constexpr double kDefaultDepthPercent = 50.0;
inline constexpr double kMaximumDepthPercent = 200.0;
inline constexpr const char* kInterpolations = "Linear,Spline,Lagrange";

// Host parameter tags, in the order the host lists them.
inline constexpr int levelParameter(int channel)
{
    return channel;
}
inline constexpr int rateParameter(int lfo)
{
    return kChannels + lfo;
}
inline constexpr int depthParameter(int lfo)
{
    return kChannels + kLfos + lfo;
}
inline constexpr int bankShapeParameter(int bank)
{
    return kChannels + 2 * kLfos + bank;
}
inline constexpr int kInterpolationParameter = kChannels + 2 * kLfos + kBanks;
inline constexpr int kParameterCount = kInterpolationParameter + 1; // those the host sees

inline constexpr int lfoOfChannel(int channel)
{
    return channel % kLfos;
}
inline constexpr int bankOfChannel(int channel)
{
    return channel / kChannelsPerBank;
}

// The whole patch of the effect.
Patch buildHalvanePatch();

} // namespace halvane
