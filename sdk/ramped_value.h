#pragma once
// Linear glide of a value toward a target over a length in samples. [audio thread]
//
// A glide runs on time: it takes its length (rounded to whole samples, at least one) and then lands
// on the target exactly, however small its step per sample. Each value is worked out from the
// glide's start rather than added up step by step, since a step below the float precision of the
// value would never move it.

#include <algorithm>
#include <cmath>
#include <cstdint>

struct RampedValue
{
    float current = 0.0f;
    float target = 0.0f;
    float length = 1.0f; // samples, at least 1

    void setTarget(float newTarget)
    {
        target = newTarget;
        start_ = current;
        done_ = 0;
        // A length beyond int32 (or not a number) is as long as a glide can be.
        const double samples = std::round(static_cast<double>(length));
        steps_ = samples < 2147483647.0 ? std::max(static_cast<int32_t>(samples), 1) : 2147483647;
        step_ = (static_cast<double>(target) - static_cast<double>(start_)) / steps_;
        if (target == current)
            steps_ = 0;
    }

    void setLength(float samples) { length = samples >= 1.0f ? samples : 1.0f; }

    void jumpTo(float value)
    {
        current = target = value;
        steps_ = 0;
    }

    // True while the value has not reached its target.
    bool moving() const { return done_ < steps_; }

    // One sample on: the value, which lands exactly on the target after the glide's length.
    float step()
    {
        if (done_ < steps_)
        {
            ++done_;
            current =
                done_ == steps_ ? target : static_cast<float>(static_cast<double>(start_) + step_ * done_);
        }
        return current;
    }

private:
    float start_ = 0.0f;
    double step_ = 0.0;
    int32_t done_ = 0;
    int32_t steps_ = 0;
};
