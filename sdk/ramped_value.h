#pragma once
// Linear glide of a value toward a target over a length in samples. [audio thread]

#include <algorithm>

struct RampedValue
{
    float increment = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float reciprocal = 1.0f; // 1 / length
    float length = 1.0f;     // samples, at least 1

    void setTarget(float newTarget)
    {
        target = newTarget;
        increment = (target - current) * reciprocal;
    }

    void setLength(float samples)
    {
        if (samples != length)
        {
            length = std::max(samples, 1.0f);
            reciprocal = 1.0f / length;
        }
    }

    void jumpTo(float value)
    {
        current = target = value;
        increment = 0.0f;
    }

    // One sample on: the value, which stops exactly at the target.
    float step()
    {
        current += increment;
        if (increment > 0.0f ? current >= target : current <= target)
        {
            current = target;
            increment = 0.0f;
        }
        return current;
    }
};
