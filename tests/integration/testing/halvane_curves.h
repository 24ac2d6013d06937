#pragma once
// The normalised value of "Bank b Shape" that chooses a curve of the shipped effect by its name;
// a name the effect does not have fails the running test and gives the first curve.

#include "tools/halvane/halvane_design.h"

#include <gtest/gtest.h>

#include <string>

namespace integration_testing
{

inline double curveEntry(const char* name)
{
    using halvane::kCurves;
    for (size_t i = 0; i < kCurves.size(); ++i)
    {
        if (std::string(kCurves[i].name) == name)
            return static_cast<double>(i) / static_cast<double>(kCurves.size() - 1);
    }
    ADD_FAILURE() << "no curve " << name;
    return 0.0;
}

} // namespace integration_testing
