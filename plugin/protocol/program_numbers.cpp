#include "plugin/protocol/program_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace program_numbers
{

int32_t stepCount(int32_t programCount)
{
    return std::max(0, programCount - 1);
}

double toNormalized(int32_t program, int32_t steps)
{
    return steps > 0 ? static_cast<double>(program) / steps : 0.0;
}

int32_t fromNormalized(double x, int32_t steps)
{
    // A parameter without steps has one value for its one program; hosts that list its steps
    // compute that value as 0 / 0, so NaN names it too.
    if (steps <= 0 && !(x > 1.0))
    {
        return 0;
    }
    if (std::isnan(x))
    {
        return -1;
    }
    const double position = std::floor((x > 1.0 ? x : x * steps) + 0.5);
    return static_cast<int32_t>(std::clamp(position, double{std::numeric_limits<int32_t>::min()},
                                           double{std::numeric_limits<int32_t>::max()}));
}

} // namespace program_numbers
