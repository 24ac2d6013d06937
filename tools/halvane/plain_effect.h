#pragma once
// "Halvane 64X" written out by hand as plain C++ loops, the baselines the built effect is measured
// against, on the modules' scale (1.0 for 10 V) and with the modules' own lookup and filter kernels:
// eight sine LFOs read from a table, each raised, scaled by its depth, clipped and centred; bent
// through curves by the waveshaper's clamped, linearly interpolated 4096-entry table lookup; per
// channel the bent modulation, blended with the plain one by the bank's share and raised by 5 V,
// through the 500 Hz one-pole de-click low pass, times the input, times the channel level. Blocks of
// kBlock samples of kChannels channels at kRate.
//
// Two forms of the same arithmetic:
// - StructureShapedEffect copies the dataflow the patch once had: every LFO through every curve into
//   a block buffer of its own, then one pass per stage, the bent modulation and the blend's term
//   through de-click filters of their own;
// - FusedEffect is what one would write by hand: the LFO lanes first, then one pass per pair of
//   channels that share LFO and curve (channels c and c + 8 of a bank), the curve lookup, the
//   de-click and the levels done a short run of samples at a time while they sit in cache, and the
//   blend computed only for banks whose share is not 0.

#include "modules/builtin/filters/one_pole_steps.h"
#include "packs/shapers/shapes/shape_table.h"
#include "tools/halvane/halvane_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace halvane
{

// What the baselines share: the block's format, the settings, the tables and the LFO lanes.
class HandWrittenEffect
{
public:
    static constexpr int kBlock = 512;
    static constexpr double kRate = 48000.0;

    // The settings the benchmarks cover.
    enum class Setting
    {
        kDefaults,        // every bank "Linear" at full curve amount: no blend
        kEveryBankBlends, // every bank on a curve of its own, blended half and half with the plain one
    };

    explicit HandWrittenEffect(Setting setting)
    {
        for (size_t i = 0; i < sine_.size(); ++i)
            sine_[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                          static_cast<double>(kSineSize)));
        for (size_t j = 0; j < kCurves.size(); ++j)
        {
            // A falling curve of its own per table: the lookup costs the same whatever the nodes.
            for (int i = 0; i < kShapeTableSize; ++i)
                curves_[j][static_cast<size_t>(i)] = 1.0f - static_cast<float>(i) *
                                                                (2.0f - 0.1f * static_cast<float>(j)) /
                                                                (kShapeTableSize - 1);
        }
        for (int k = 0; k < kLfos; ++k)
            increment_[static_cast<size_t>(k)] =
                static_cast<float>(kDefaultRatesHz[static_cast<size_t>(k)] / kRate);
        levels_.fill(1.0f);
        const bool blends = setting == Setting::kEveryBankBlends;
        for (int bank = 0; bank < kBanks; ++bank)
        {
            // Blending banks take curves 1 to 4, none of them the plain one.
            bankCurve_[static_cast<size_t>(bank)] = blends ? bank + 1 : kPlainCurve;
            share_[static_cast<size_t>(bank)] = blends ? 0.5f : 0.0f;
        }
    }

protected:
    // Each LFO's centred modulation amount (-0.5 none, 0.5 full) for the block.
    void RunLfoLanes()
    {
        for (int k = 0; k < kLfos; ++k)
        {
            float& phase = phase_[static_cast<size_t>(k)];
            float* lane = lanes_[static_cast<size_t>(k)].data();
            for (int i = 0; i < kBlock; ++i)
            {
                phase += increment_[static_cast<size_t>(k)];
                phase -= std::floor(phase);
                const float lfo = sine_[static_cast<size_t>(phase * kSineSize) & (kSineSize - 1)];
                lane[i] = std::clamp((lfo + 0.5f) * depth_, 0.0f, 1.0f) - 0.5f;
            }
        }
    }

    static constexpr int kSineSize = 4096;
    std::array<float, kSineSize> sine_{};
    std::array<std::array<float, kShapeTableSize>, kCurves.size()> curves_{};
    std::array<float, kLfos> phase_{};
    std::array<float, kLfos> increment_{};
    std::array<float, kChannels> levels_{};
    std::array<int, kBanks> bankCurve_{};
    std::array<float, kBanks> share_{};
    const float deClick_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 500.0 / kRate));
    std::array<std::array<float, kBlock>, kLfos> lanes_{};
    float depth_ = 0.5f;
};

// The patch's former dataflow, one pass per stage: every LFO bent through every curve into a block
// buffer, then per channel the blend, the de-click filters and the levels.
class StructureShapedEffect : public HandWrittenEffect
{
public:
    explicit StructureShapedEffect(Setting setting = Setting::kDefaults) : HandWrittenEffect(setting) {}

    void Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        constexpr size_t kCurveCount = kCurves.size();
        RunLfoLanes();
        for (size_t k = 0; k < kLfos; ++k)
        {
            for (size_t j = 0; j < kCurveCount; ++j)
                lookupShapeTableBlock(curves_[j].data(), lanes_[k].data(), 0.5f, 0.5f,
                                      shaped_[k * kCurveCount + j].data(), kBlock);
        }
        for (int c = 0; c < kChannels; ++c)
        {
            const auto channel = static_cast<size_t>(c);
            const auto bank = static_cast<size_t>(bankOfChannel(c));
            const size_t lfo = static_cast<size_t>(lfoOfChannel(c)) * kCurveCount;
            const float* bent = shaped_[lfo + static_cast<size_t>(bankCurve_[bank])].data();
            const float* plain = shaped_[lfo + kPlainCurve].data();
            const float share = share_[bank];
            std::array<float, kBlock> smoothedTerm{}; // the share's term sleeps at 0 while the share is 0
            if (share != 0.0f)
            {
                std::array<float, kBlock> term; // scratch: written whole before it is read
                for (int i = 0; i < kBlock; ++i)
                    term[static_cast<size_t>(i)] = bent[i] * share - plain[i] * share;
                termState_[channel] =
                    runOnePole<true>(term.data(), smoothedTerm.data(), kBlock, deClick_, termState_[channel]);
            }
            std::array<float, kBlock> smoothed;
            deClickState_[channel] =
                runOnePole<true>(bent, smoothed.data(), kBlock, deClick_, deClickState_[channel]);
            const float level = levels_[channel];
            const float* x = in[channel].data();
            float* y = out[channel].data();
            for (int i = 0; i < kBlock; ++i)
            {
                const auto n = static_cast<size_t>(i);
                y[i] = x[i] * (smoothed[n] - (smoothedTerm[n] - 0.5f)) * level;
            }
        }
    }

private:
    std::array<float, kChannels> deClickState_{};
    std::array<float, kChannels> termState_{};
    std::array<std::array<float, kBlock>, kLfos * kCurves.size()> shaped_{};
};

// One pass per pair of channels that share LFO and curve, a short run of samples at a time.
class FusedEffect : public HandWrittenEffect
{
public:
    explicit FusedEffect(Setting setting = Setting::kDefaults) : HandWrittenEffect(setting) {}

    void Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        RunLfoLanes();
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const auto b = static_cast<size_t>(bank);
            const float* curve = curves_[static_cast<size_t>(bankCurve_[b])].data();
            const float* plainCurve = curves_[kPlainCurve].data();
            const float share = share_[b];
            for (int k = 0; k < kLfos; ++k)
            {
                const int first = bank * kChannelsPerBank + k;
                const auto pair = static_cast<size_t>(bank * kLfos + k);
                const float* lane = lanes_[static_cast<size_t>(k)].data();
                const float* x1 = in[static_cast<size_t>(first)].data();
                const float* x2 = in[static_cast<size_t>(first + kLfos)].data();
                float* y1 = out[static_cast<size_t>(first)].data();
                float* y2 = out[static_cast<size_t>(first + kLfos)].data();
                const float level1 = levels_[static_cast<size_t>(first)];
                const float level2 = levels_[static_cast<size_t>(first + kLfos)];
                for (int start = 0; start < kBlock; start += kRun)
                {
                    std::array<float, kRun> bent; // scratch: written whole before it is read
                    lookupShapeTableBlock(curve, lane + start, 0.5f, 0.5f, bent.data(), kRun);
                    if (share != 0.0f)
                    {
                        std::array<float, kRun> plain;
                        lookupShapeTableBlock(plainCurve, lane + start, 0.5f, 0.5f, plain.data(), kRun);
                        for (int i = 0; i < kRun; ++i)
                        {
                            const auto n = static_cast<size_t>(i);
                            bent[n] = bent[n] - ((bent[n] * share - plain[n] * share) - 0.5f);
                        }
                    }
                    else
                    {
                        for (float& b : bent)
                            b = b - (0.0f - 0.5f);
                    }
                    deClickState_[pair] =
                        runOnePole<true>(bent.data(), bent.data(), kRun, deClick_, deClickState_[pair]);
                    for (int i = 0; i < kRun; ++i)
                    {
                        const auto n = static_cast<size_t>(i);
                        y1[start + i] = x1[start + i] * bent[n] * level1;
                        y2[start + i] = x2[start + i] * bent[n] * level2;
                    }
                }
            }
        }
    }

private:
    static constexpr int kRun = 64; // samples a step: the scratch stays in the first-level cache
    static_assert(kBlock % kRun == 0);
    std::array<float, kBanks * kLfos> deClickState_{};
};

} // namespace halvane
