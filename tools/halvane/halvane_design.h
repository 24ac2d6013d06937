#pragma once
// The design of "Halvane 64X", the shipped 64-channel effect: a tremolo per channel whose level
// moves with one of eight LFOs bent through a chosen curve.
//
// Each of the 64 mono inputs reaches its output through two "Level Adj" modules inside a container
// it shares with the one other channel of its bank on the same LFO ("channels c and c + 8"). The
// first takes the pair's modulation; the second the channel's "Level n" parameter (0 to 10 V, 10 V
// unity).
//
// The modulation of channel c comes from LFO (c mod 8):
//   the LFO is an "Oscillator" at "LFO k Rate" Hz, its waveform a constant of the design ("Fixed
//   Values" through a "Voltage To List": sine);
//   its sine, raised to 0..10 V and scaled by "LFO k Depth" percent, is the modulation amount,
//   centred on 0 V, the input range of the shaper curves (-5 V: no modulation, +5 V: full; depths
//   above 100 % take it beyond +5 V for part of each cycle, where the shapers hold their curves' end
//   value, full modulation): up to 100 % an "X-Mix" weighs the sine by the depth ("Divide" by 100)
//   against -5 V, above it a "Level Adj" and a "Subtract" give the same, and a "Comparator" on the
//   depth chooses the way (the other one sleeps);
//   every curve of `kCurves` bends the eight LFOs in a set of "KV_Waveshaper" modules that the banks
//   share (each shaper bends two LFOs, so 32 in all), a "Subtract" per shaper output raises each
//   bent LFO to 0..10 V, and per bank of sixteen channels (b = c / 16)
//   and LFO a "Switch (Many->1)" takes the output of the curve that "Bank b Shape" names; a curve's
//   shapers take the LFOs through gates ("Level Adj" at 10 V or 0 V) that a "Comparator" per curve
//   opens while some bank uses the curve, so the shapers of the other curves hold a constant input
//   and sleep (at the defaults only the four of "Linear" run, for every bank). "Shape
//   Interpolation" (a list) chooses how the curves are drawn between their nodes; the "Custom" curve
//   is the text of "Custom Shape", a "Text Entry" that the panel's shape editor writes;
//   "Bank b Curve Amount" blends that bent modulation with the plain one (the LFOs through the
//   "Linear" curve, whose gates also open while some bank blends it in): per bank an "X-Mix" turns
//   the amount into the share of plain modulation (0 at 100 %, the default), and a "Multiply" and a
//   "Subtract" turn the share into the "Mix" of an "X-Mix" in each of the bank's channel pairs,
//   which blends the bent and the plain modulation (+5 V at share 0: the bent modulation alone);
//   "Curve Amount Sync" set to "LFO 1 Cycle" makes amount changes wait for the start of LFO 1's next
//   cycle: a "Switch (1->Many)" passes LFO 1 on to a "Sample and Hold" per bank as its clock, and a
//   "Switch (Many->1)" per bank takes the held share in place of the free one;
//   a 500 Hz "1 Pole LP" per pair (its cutoff a "Fixed Values" constant) rounds off the steps of
//   that modulation (curve changes, the edges of "Gate" and "Pulse") so they do not click, into the
//   level (10 V passes the channel unchanged).
// Every "Slider" moves its signal within 4 samples of a host's change (its DSP side has a button's
// appearance), so parameters reach the audio at once; the de-click filters turn the steps that
// would click into glides of a few milliseconds: the modulation's for depths and curve amounts, and
// a 500 Hz "1 Pole LP" per channel for the channel's level.
//
// With the default parameters, channel c's level is
//   gain(t) = 1 - depth * (1 + sin(2 pi rate t)) / 2,   rate = kDefaultRatesHz[c % 8],
//   depth = kDefaultDepthPercent / 100,
// between 1 - depth and 1 (every bank starts on the "Linear" curve at full curve amount).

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

inline constexpr std::array<double, kLfos> kDefaultRatesHz = {1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0};
inline constexpr double kMinimumRateHz = 0.05;
inline constexpr double kMaximumRateHz = 20.0;
inline constexpr double kDefaultDepthPercent = 50.0;
inline constexpr double kMaximumDepthPercent = 200.0;
// "Shape Interpolation": the values of the waveshaper's "Interpolation" list.
inline constexpr const char* kInterpolations = "Linear,Spline,Lagrange";
inline constexpr double kDefaultCurveAmountPercent = 100.0;
inline constexpr double kMaximumCurveAmountPercent = 100.0;
// "Curve Amount Sync": the first entry passes the curve amounts on at once, the second holds them.
inline constexpr const char* kCurveAmountSyncs = "Free,LFO 1 Cycle";
// The LFO whose cycle starts clock the synchronised curve amounts.
inline constexpr int kSyncLfo = 0;
// The curve whose output is the plain, unbent modulation.
inline constexpr int kPlainCurve = 0;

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
inline constexpr int curveAmountParameter(int bank)
{
    return kInterpolationParameter + 1 + bank;
}
inline constexpr int kCurveAmountSyncParameter = kInterpolationParameter + 1 + kBanks;
inline constexpr int kParameterCount = kCurveAmountSyncParameter + 1; // those the host sees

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
