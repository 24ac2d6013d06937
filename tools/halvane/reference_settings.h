#pragma once
// Constant settings of "Halvane 64X" in the parameters' own units, what the plain computations of
// its arithmetic take, and the host's normalised values that give the built plug-in the same
// settings, so that a test or benchmark states a setting once for both.

#include "tools/halvane/halvane_design.h"

#include <array>
#include <cstddef>
#include <vector>

namespace halvane
{

// kCount copies of `value`.
template <size_t kCount> constexpr std::array<double, kCount> filledArray(double value)
{
    std::array<double, kCount> values{};
    values.fill(value);
    return values;
}

struct ReferenceSettings
{
    std::array<double, kLfos> ratesHz = kDefaultRatesHz;
    std::array<double, kLfos> depthsPercent = filledArray<kLfos>(kDefaultDepthPercent);
    std::array<double, kChannels> levels = filledArray<kChannels>(10.0); // 0 to 10, 10 unity
    std::array<size_t, kBanks> bankCurves{};                             // indexes of kCurves
    std::array<double, kBanks> curveAmountsPercent = filledArray<kBanks>(kDefaultCurveAmountPercent);
};

// A host parameter's normalised value.
struct HostValue
{
    int tag = 0;
    double normalised = 0.0;
};

// The normalised values of every parameter whose value in `settings` is not its default.
std::vector<HostValue> hostValues(const ReferenceSettings& settings);

// The settings the benchmarks cover.
enum class Setting
{
    kDefaults,        // every bank "Linear" at full curve amount: no blend
    kEveryBankBlends, // banks on "Soft", "Deep", "Gate" and "Steep", each at a curve amount of 50 %
};

ReferenceSettings settingsOf(Setting setting);

} // namespace halvane
