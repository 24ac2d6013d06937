/*
 * Checks the sRGB tables the binary built while loading, exactly as stored: every code survives
 * conversion to linear and back, each threshold sits strictly between its neighbouring codes and
 * rounds down, the stated endpoints hold, and colourFromSrgb converts the colour but not the
 * alpha.
 */
#include "sdk/colour_tables.h"

#include <gtest/gtest.h>

namespace
{

using namespace VexaDrawing_API;

// Nothing here fills the tables: the binary did so while it loaded.
class ColourTables : public ::testing::Test
{
};

TEST_F(ColourTables, EveryCodeSurvivesTheRoundTrip)
{
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(linearToSrgbByte(srgbToLinearTable[k]), k) << "code " << k;
}

TEST_F(ColourTables, StatedValues)
{
    EXPECT_EQ(srgbToLinearTable[0], 0.0f);
    EXPECT_FLOAT_EQ(srgbToLinearTable[255], 1.0f);
    // Code 10 is about 0.039, below the curve's 0.0404 knee, so its entry comes from the linear
    // segment and must match that product bit for bit.
    EXPECT_EQ(srgbToLinearTable[10], static_cast<float>(10 / 255.0 * 0.07739938080495357));
    EXPECT_EQ(srgbThresholdTable[0], 0.0f);
    EXPECT_EQ(linearToSrgbByte(0.0f), 0);
    EXPECT_EQ(linearToSrgbByte(1.0f), 255);
    // Out-of-range values clamp because the bisection can only land on 0..255.
    EXPECT_EQ(linearToSrgbByte(2.0f), 255);
    EXPECT_EQ(linearToSrgbByte(-1.0f), 0);
}

TEST_F(ColourTables, ThresholdsSitHalfwayBetweenCodesAndRoundDown)
{
    for (int k = 1; k < 256; ++k)
    {
        EXPECT_LT(srgbToLinearTable[k - 1], srgbThresholdTable[k]);
        EXPECT_LT(srgbThresholdTable[k], srgbToLinearTable[k]);
        EXPECT_EQ(linearToSrgbByte(srgbThresholdTable[k]), k - 1) << "exactly on the threshold of " << k;
    }
}

TEST_F(ColourTables, ColourFromSrgbConvertsOnlyTheColourComponents)
{
    const MP1_COLOR colour = colourFromSrgb(255, 10, 0, 0.5f);
    EXPECT_EQ(colour.r, srgbToLinearTable[255]);
    EXPECT_EQ(colour.g, srgbToLinearTable[10]);
    EXPECT_EQ(colour.b, 0.0f);
    EXPECT_EQ(colour.a, 0.5f);
}

} // namespace
