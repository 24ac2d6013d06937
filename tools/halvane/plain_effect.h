#pragma once
// "Halvane 64X" written out by hand as plain C++ loops, the baseline the built effect is measured
// against: eight sine LFOs read from a table, each raised and scaled by its depth; each LFO clipped,
// centred and bent through each of the eight curves by the waveshaper's clamped, linearly
// interpolated 4096-entry table lookup; and per channel the selected curve through the 500 Hz
// one-pole de-click low pass, raised by 5 V, times the input, times the channel level. Blocks of
// kBlock samples of kChannels channels at kRate, with the default parameters.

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

// The effect's arithmetic written out by hand, on the modules' scale (1.0 for 10 V), with the
// modules' own lookup and filter kernels: what is left between the two is the engine's cost.
class PlainEffect
{
public:
    static constexpr int kBlock = 512;
    static constexpr double kRate = 48000.0;

    PlainEffect()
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
            increment_[k] = static_cast<float>(kDefaultRatesHz[static_cast<size_t>(k)] / kRate);
        for (int c = 0; c < kChannels; ++c)
        {
            levels_[static_cast<size_t>(c)] = 1.0f;
            choice_[static_cast<size_t>(c)] = c % static_cast<int>(kCurves.size());
        }
    }

    // Block by block, as the patch's modules work: the LFOs' amounts, each bent through every curve,
    // then each channel from its selected curve.
    void Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        constexpr size_t kCurveCount = kCurves.size();
        for (int k = 0; k < kLfos; ++k)
        {
            std::array<float, kBlock> amount; // scratch: written whole before it is read
            float& phase = phase_[static_cast<size_t>(k)];
            for (int i = 0; i < kBlock; ++i)
            {
                phase += increment_[static_cast<size_t>(k)];
                phase -= std::floor(phase);
                const float lfo = sine_[static_cast<size_t>(phase * kSineSize) & (kSineSize - 1)];
                amount[static_cast<size_t>(i)] = (lfo + 0.5f) * depth_;
            }
            // As in the patch, every shaper limits and centres its own input.
            for (size_t j = 0; j < kCurveCount; ++j)
            {
                std::array<float, kBlock> centred;
                for (int i = 0; i < kBlock; ++i)
                    centred[static_cast<size_t>(i)] =
                        std::clamp(amount[static_cast<size_t>(i)], 0.0f, 1.0f) - 0.5f;
                lookupShapeTableBlock(curves_[j].data(), centred.data(), 0.5f, 0.5f,
                                      shaped_[static_cast<size_t>(k) * kCurveCount + j].data(), kBlock);
            }
        }
        for (int c = 0; c < kChannels; ++c)
        {
            const float* modulation = shaped_[static_cast<size_t>(c % kLfos) * kCurveCount +
                                              static_cast<size_t>(choice_[static_cast<size_t>(c)])]
                                          .data();
            std::array<float, kBlock> smoothed;
            deClickState_[static_cast<size_t>(c)] = runOnePole<true>(
                modulation, smoothed.data(), kBlock, deClick_, deClickState_[static_cast<size_t>(c)]);
            const float level = levels_[static_cast<size_t>(c)];
            const float* x = in[c].data();
            float* y = out[c].data();
            for (int i = 0; i < kBlock; ++i)
                y[i] = x[i] * (smoothed[static_cast<size_t>(i)] + 0.5f) * level;
        }
    }

private:
    static constexpr int kSineSize = 4096;
    std::array<float, kSineSize> sine_{};
    std::array<std::array<float, kShapeTableSize>, kCurves.size()> curves_{};
    std::array<float, kLfos> phase_{};
    std::array<float, kLfos> increment_{};
    std::array<float, kChannels> levels_{};
    std::array<int, kChannels> choice_{};
    std::array<float, kChannels> deClickState_{};
    const float deClick_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 500.0 / kRate));
    std::array<std::array<float, kBlock>, kLfos * kCurves.size()> shaped_{};
    float depth_ = 0.5f;
};

} // namespace halvane
