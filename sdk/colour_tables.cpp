#include "sdk/colour_tables.h"

#include <cmath>

namespace VexaDrawing_API
{

float srgbToLinearTable[256];
float srgbThresholdTable[256];

namespace
{

double srgbCurve(double c)
{
    return c <= 0.0404482362771082 ? c * 0.07739938080495357
                                   : std::pow(c * 0.9478672985781991 + 0.05213270142180095, 2.4);
}

// Both tables from the published sRGB curve, in double precision stored as float.
void buildGammaTables()
{
    for (int i = 0; i < 256; ++i)
    {
        srgbToLinearTable[i] = static_cast<float>(srgbCurve(i / 255.0));
        srgbThresholdTable[i] = i == 0 ? 0.0f : static_cast<float>(srgbCurve((i - 0.5) / 255.0));
    }
}

// Runs while the binary loads (static initialisation, on the loading thread, before the binary's
// code is reachable from another thread), so the tables are complete before anything reads them
// and no guard is needed on the per-pixel paths.
[[maybe_unused]] const bool builtAtLoad = (buildGammaTables(), true);

} // namespace

} // namespace VexaDrawing_API
