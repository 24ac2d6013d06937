#include "modules/builtin/mixing/gain_curves.h"

#include "modules/builtin/common/shared_table.h"

#include <cmath>
#include <string>

namespace gain_curves
{
namespace
{
// Read in place of a table that could not be made.
constexpr float kSilence[kVolumeEntries] = {};

// Below 1 V the db curve is faded to 0 by a quarter sine, so it reaches exactly 0 at 0 V.
constexpr double kDbFadeVolume = 0.1;
constexpr double kDbFadeRate = 15.707964; // 5 pi: a quarter period over 1 V
constexpr double kDbSlope = 3.8888888 * 0.5;
constexpr double kTruncExpScale = 1.0523957;

template <typename Entry>
const float* attach(ug_base& module, const char16_t* name, int32_t entryCount, Entry entry)
{
    LookupTable* table = attachSharedFloatTable(module, std::u16string(name), kAnyRateKey, entryCount,
                                                [&](int32_t i) { return i == 0 ? 0.0f : entry(i); });
    return table ? table->FloatData() : kSilence;
}

// The volume sample of entry i of a volume table.
double volumeOf(int32_t i)
{
    return 0.0025 * i;
}
} // namespace

float dbCurveAt(double volume)
{
    double gain = std::pow(10.0, (volume - 1.0) * kDbSlope);
    if (volume < kDbFadeVolume)
        gain *= std::sin(kDbFadeRate * volume);
    return static_cast<float>(gain);
}

float oldDbCurveAt(double volume)
{
    double db = 50.0 * (volume - 1.0);
    if (db < -40.0)
        db = 3.0 * db + 80.0;
    return static_cast<float>(std::pow(10.0, 0.1 * db));
}

float truncExpCurveAt(double volume)
{
    return static_cast<float>(1.0 - (1.0 - std::exp(3.0 * (volume - 1.0))) * kTruncExpScale);
}

const float* attachEqualPowerLaw(ug_base& module)
{
    return attach(module, u"Equal Power Curve", kLawEntries,
                  [](int32_t i) { return static_cast<float>(std::sqrt(i / 512.0)); });
}

const float* attachSinEqualPowerLaw(ug_base& module)
{
    return attach(module, u"Sin Equal Power Curve", kLawEntries,
                  [](int32_t i) { return static_cast<float>(std::sin(i * 0.0030679617)); });
}

const float* attachDbCurve(ug_base& module)
{
    return attach(module, u"db Curve", kVolumeEntries, [](int32_t i) { return dbCurveAt(volumeOf(i)); });
}

const float* attachOldDbCurve(ug_base& module)
{
    return attach(module, u"db Curve - old", kVolumeEntries,
                  [](int32_t i) { return oldDbCurveAt(volumeOf(i)); });
}

const float* attachTruncExpCurve(ug_base& module)
{
    return attach(module, u"UVCA Trunc Exp Curve", kVolumeEntries,
                  [](int32_t i) { return truncExpCurveAt(volumeOf(i)); });
}
} // namespace gain_curves
