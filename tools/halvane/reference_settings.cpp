/*
 * Turns parameter settings into the host's normalised values and names the settings the benchmarks
 * use. hostValues compares each field with a default-constructed ReferenceSettings and emits an
 * entry, tagged by the parameter's tag function, only for the fields that differ. settingsOf
 * starts from the defaults and changes only the banks, and only for kEveryBankBlends.
 */
#include "tools/halvane/reference_settings.h"

namespace halvane
{

std::vector<HostValue> hostValues(const ReferenceSettings& settings)
{
    const ReferenceSettings defaults;
    std::vector<HostValue> values;
    // Every slider maps its range onto 0 to 1 in a straight line; a list spreads its entries evenly.
    const auto add = [&](int tag, double value, double fallback, double lowest, double highest)
    {
        // The comparison is exact, so a value equal to its default adds nothing and default
        // settings give an empty vector. For example, a level of 5 on the 0 to 10 range gives 0.5.
        if (value != fallback)
            values.push_back({tag, (value - lowest) / (highest - lowest)});
    };
    for (int c = 0; c < kChannels; ++c)
    {
        const auto channel = static_cast<size_t>(c);
        add(levelParameter(c), settings.levels[channel], defaults.levels[channel], 0.0, 10.0);
    }
    for (int k = 0; k < kLfos; ++k)
    {
        const auto lfo = static_cast<size_t>(k);
        add(rateParameter(k), settings.ratesHz[lfo], defaults.ratesHz[lfo], kMinimumRateHz, kMaximumRateHz);
        add(depthParameter(k), settings.depthsPercent[lfo], defaults.depthsPercent[lfo], 0.0,
            kMaximumDepthPercent);
    }
    for (int bank = 0; bank < kBanks; ++bank)
    {
        const auto b = static_cast<size_t>(bank);
        add(bankShapeParameter(bank), static_cast<double>(settings.bankCurves[b]),
            static_cast<double>(defaults.bankCurves[b]), 0.0, static_cast<double>(kCurves.size() - 1));
        add(curveAmountParameter(bank), settings.curveAmountsPercent[b], defaults.curveAmountsPercent[b], 0.0,
            kMaximumCurveAmountPercent);
    }
    return values;
}

ReferenceSettings settingsOf(Setting setting)
{
    ReferenceSettings settings;
    if (setting == Setting::kEveryBankBlends)
    {
        // Curves 1 to 4, none of them the plain one.
        for (size_t bank = 0; bank < kBanks; ++bank)
        {
            // Bank b gets curve b + 1, so the four banks use curves 1 to 4.
            settings.bankCurves[bank] = bank + 1;
            settings.curveAmountsPercent[bank] = 50.0;
        }
    }
    return settings;
}

} // namespace halvane
