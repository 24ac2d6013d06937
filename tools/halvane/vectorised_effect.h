#pragma once
// "Halvane 64X" written for speed with SSE2 vectors: the arithmetic of
// tools/halvane/effect_arithmetic.h, with the same results as ReferenceEffect, a run of samples at a
// time that stays in the cache:
// - the eight LFOs side by side (their uint32 phases in two vectors; each LFO's two neighbouring
//   sine entries come in one 8-byte read, the rest four lanes a step), their amounts stored sample
//   by sample;
// - each curve that a bank uses bends the whole run of amounts once (lookupShapeTableBlock), raised
//   to 0..10 V as it is stored, the plain curve only when a bank blends;
// - the de-click filters of all 32 channel pairs side by side (8 vectors, so the recursions of one
//   sample overlap), turned from sample order into pair order four samples at a time;
// - each pair's two channels' inputs times the pair's level times the channel level, eight samples
//   a step, each level read once for both channels.
// A bank at the full curve amount (a share of 0, whose blend is the bent modulation throughout)
// skips the blend.
// [one thread; no allocation after construction]

#include "tools/halvane/effect_arithmetic.h"
#include "tools/halvane/reference_settings.h"

#include <array>
#include <cstdint>

#include <emmintrin.h>

namespace halvane
{

class VectorisedEffect
{
public:
    explicit VectorisedEffect(double sampleRate, const ReferenceSettings& settings = {});

    // The next `frames` samples of every channel: in[c] and out[c] for c below kChannels.
    void Process(const float* const* in, float* const* out, int32_t frames);

private:
    // Samples a step: the run's amounts, bent curves and levels (24 KB at the defaults, 40 KB with
    // every bank blending) stay in the cache, and each run's set-up is paid once per 128 samples.
    static constexpr int32_t kRun = 128;
    static constexpr int kPairs = kBanks * kLfos;
    static constexpr int kPairVectors = kPairs / 4;
    static constexpr int kLfoVectors = kLfos / 4;

    // The LFOs' centred amounts for `count` samples into amounts_, sample by sample.
    void RunLfos(int32_t count);
    // Each pair's level for `count` samples into levels_, pair by pair; kAnyBlend when some bank
    // blends (otherwise no bank reads the plain curve).
    template <bool kAnyBlend> void RunPairs(int32_t count);
    // Samples [start, start + count) of every channel from its pair's levels.
    void RunOutputs(const float* const* in, float* const* out, int32_t start, int32_t count) const;
    // The last samples of a run too few for a step, [start, start + count), of pair p's channels.
    [[gnu::noinline]] void RunOutputTail(size_t p, const float* const* in, float* const* out, int32_t start,
                                         int32_t count) const;

    EffectArithmetic arithmetic_;
    bool started_ = false; // the filters start settled on their first input
    alignas(16) std::array<uint32_t, kLfos> phases_{};
    // Per channel pair (bank x 8 + LFO): the output of its level's de-click filter.
    alignas(16) std::array<float, kPairs> levelStates_{};
    // The curves the banks use, each bent and raised once a run: bank b's in bends_[bendOfBank_[b]], and the
    // plain curve's in bends_[plainBend_] when a bank blends.
    std::array<size_t, kBanks + 1> bendCurves_{};
    int bendCount_ = 0;
    std::array<int, kBanks> bendOfBank_{};
    int plainBend_ = -1;
    bool blends_ = false;
    alignas(16) std::array<float, kRun * kLfos> amounts_{};
    alignas(16) std::array<std::array<float, kRun * kLfos>, kBanks + 1> bends_{};
    alignas(16) std::array<std::array<float, kRun>, kPairs> levels_{};
    // Four samples of every pair's level in sample order, before they are turned into pair order.
    alignas(16) std::array<std::array<std::array<float, 4>, kPairVectors>, 4> stepLevels_{};
};

} // namespace halvane
