/*
 * Checks that parseScreenDpi accepts only plain unsigned decimal numbers between 48 and 960
 * inclusive, with surrounding spaces or tabs allowed, and that screenDpi falls back to kDefaultDpi
 * without a display.
 */
#include "hosting/x11/screen_dpi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace VexaGuiHosting;

// Each rejected case tests one form: out of range by a tenth, a sign, zero, blank, trailing text,
// a comma, an exponent, hex, nan, inf, or a digit string far too long.
TEST(ScreenDpi, ReadsDecimalNumbersInRangeAndNothingElse)
{
    const struct
    {
        const char* text;
        std::optional<double> dpi;
    } cases[] = {
        {"144", 144.0},      {"96", 96.0},
        {" 120.5\t", 120.5}, {"48", 48.0},
        {"960", 960.0},      {"47.9", {}},
        {"960.1", {}},       {"0", {}},
        {"-144", {}},        {"", {}},
        {"  ", {}},          {"144x", {}},
        {"144 dpi", {}},     {"120,5", {}},
        {"1e2", {}},         {"nan", {}},
        {"inf", {}},         {"0x90", {}},
        {"+144", {}},        {"1000000000000000000000000000000000000000000000000000", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseScreenDpi(c.text), c.dpi) << '"' << c.text << '"';
}

TEST(ScreenDpi, WithoutADisplayTheScreenIs96)
{
    EXPECT_EQ(screenDpi(nullptr), kDefaultDpi);
}
