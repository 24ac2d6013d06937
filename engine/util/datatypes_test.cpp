/*
 * Checks both name lookups against every table row, the empty-name defaults, and near misses that
 * differ by case, trailing space, length or prefix. Each call starts from a code of 77, so the
 * test can see that a failed lookup leaves the code unchanged.
 */
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One lookup case; `code` is only compared when `found` is true.
struct NameCase
{
    std::string name;
    bool found;
    int code; // expected code when found
};

TEST(DatatypeFromName, MapsDescriptionNamesToCodesInTableOrder)
{
    const std::vector<NameCase> cases = {
        {"float", true, 6}, // the first "float" row wins; an audio pin becomes 5 through its rate
        {"", true, 6},
        {"int", true, 8},
        {"string", true, 1},
        {"string_utf8", true, 12},
        {"blob", true, 10},
        {"midi", true, 2},
        {"bool", true, 4},
        {"enum", true, 0},
        {"double", true, 3},
        {"int64", true, 9},
        {"class", true, 11},
        {"class:Tessorin::Shape", true, 11},
        {"class:", true, 11},
        {"Float", false, 0},
        {"float ", false, 0},
        {"floa", false, 0},
        {"classX", false, 0},
        {"Class:Shape", false, 0},
        {"string_utf", false, 0},
        {"volts", false, 0},
    };
    for (const auto& c : cases)
    {
        // A sentinel that neither table produces, so an unwanted write to `code` would show.
        int code = 77;
        EXPECT_EQ(datatypeFromName(c.name, code), c.found) << '"' << c.name << '"';
        EXPECT_EQ(code, c.found ? c.code : 77) << '"' << c.name << "\" (a failed lookup leaves the code)";
    }
}

TEST(AutomationTypeFromName, MapsControllerClassNamesAndDefaultsEmptyToMinusOne)
{
    // Lower case and spaced variants must fail, because matching is exact.
    const std::vector<NameCase> cases = {
        {"", true, -1},
        {"CC", true, 2},
        {"RPN", true, 3},
        {"NRPN", true, 4},
        {"Voice/Trigger", true, 24},
        {"Voice/Gate", true, 20},
        {"Voice/Pitch", true, 19},
        {"Voice/VelocityKeyOn", true, 21},
        {"Voice/VelocityKeyOff", true, 22},
        {"Voice/Aftertouch", true, 23},
        {"Voice/Active", true, 25},
        {"Bender", true, 6},
        {"ChannelPressure", true, 7},
        {"Voice/GlideStartPitch", true, 18},
        {"cc", false, 0},
        {"Channel Pressure", false, 0}, // the host-control name, not the automation name
        {"Voice/Pitch ", false, 0},
    };
    for (const auto& c : cases)
    {
        int code = 77;
        EXPECT_EQ(automationTypeFromName(c.name, code), c.found) << '"' << c.name << '"';
        EXPECT_EQ(code, c.found ? c.code : 77) << '"' << c.name << '"';
    }
}
} // namespace
