#pragma once
// An audio output that renders its own constant values, ramps and pulses, and announces whether it
// streams. The module's sub-block routine calls generate to fill the buffer. [audio thread]

#include "sdk/mp_pins.h"

#include <cstdint>

class SmartAudioPin : public AudioOutPin
{
public:
    // Transition modes of setValueSmoothly.
    static constexpr std::int32_t LINEAR = 0;   // linear ramp at the current rate
    static constexpr std::int32_t CUBIC = 1;    // smoothstep over the transition length
    static constexpr std::int32_t ADAPTIVE = 2; // linear ramp whose rate adapts to how often values come

    // Jumps to the value; announces not streaming at the position when the value changes or the
    // pin was streaming.
    void setValueInstantly(float value, std::int32_t blockPosition = -1);
    // Moves to the value by the current mode; announces streaming while it moves.
    void setValueSmoothly(float value, std::int32_t blockPosition = -1);
    // Outputs the value for the transition length (in samples, truncated), then 0.
    void sendPulse(float value, std::int32_t blockPosition = -1);
    // Sets the mode and, from the sample rate, the rates: 15 ms per ramp, adaptive between 1 ms and
    // 50 ms.
    void setTransitionMode(std::int32_t mode);
    // Transition length in samples (at least 1); the linear rate becomes its reciprocal.
    void setTransitionSamples(float samples);

    // Fills buffer[startPosition .. startPosition + count - 1]. The ramps clear *settled (the caller
    // sets it true before).
    void generate(std::int32_t startPosition, std::int32_t count, bool* settled)
    {
        (this->*generator_)(startPosition, count, settled);
    }

    float getValue() const { return current_; }
    float getTarget() const { return target_; }
    float getRate() const { return rate_; }

private:
    using Generator = void (SmartAudioPin::*)(std::int32_t startPosition, std::int32_t count, bool* settled);

    void generateFirstBlock(std::int32_t startPosition, std::int32_t count, bool* settled);
    void generateConstant(std::int32_t startPosition, std::int32_t count, bool* settled);
    void generateLinear(std::int32_t startPosition, std::int32_t count, bool* settled);
    void generateCubic(std::int32_t startPosition, std::int32_t count, bool* settled);
    void generatePulse(std::int32_t startPosition, std::int32_t count, bool* settled);
    // Ends a ramp or pulse at buffer index i: holds target from there on.
    void settleAt(std::int32_t i, std::int32_t end);

    float transitionLength_ = 40.0f;
    float rate_ = 1.0f / 40.0f;
    float current_ = 0.0f;
    float target_ = 0.0f;
    std::int32_t mode_ = LINEAR;
    float increment_ = 0.0f; // also the first difference of the cubic
    float secondDifference_ = 0.0f;
    float thirdDifference_ = 0.0f;
    std::int32_t countdown_ = 0;
    float fastestRate_ = 0.0f;
    float slowestRate_ = 0.0f;
    Generator generator_ = &SmartAudioPin::generateFirstBlock;
};
