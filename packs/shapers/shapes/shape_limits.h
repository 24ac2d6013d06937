#pragma once
// Limits of values in the shape modules. [any thread]

#include <cmath>

// v limited to [low, high]; a v that is not a number gives low, so no node leaves the range.
inline float limitTo(float v, float low, float high)
{
    return v > high ? high : (v >= low ? v : low);
}

// Whether a control value can take part in a shape: values that are not finite numbers are ignored
// by the modules, so they never reach a node.
inline bool isUsableValue(float v)
{
    return std::isfinite(v);
}
