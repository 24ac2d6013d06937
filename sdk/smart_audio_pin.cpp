/*
 * Renders SmartAudioPin's output through a generator chosen by member pointer. Each setter
 * prepares ramp or pulse state, picks the generator and announces whether the pin streams;
 * generate runs that generator over a span of the buffer. A ramp or pulse switches back to the
 * constant generator when it ends, announcing the stop at that sample. The pin starts with
 * generateFirstBlock, which announces not streaming once.
 */
#include "sdk/smart_audio_pin.h"

#include <algorithm>

void SmartAudioPin::setValueInstantly(float value, std::int32_t blockPosition)
{
    generator_ = &SmartAudioPin::generateConstant;
    if (value != current_ || isStreaming())
        announceStreaming(false, blockPosition);
    current_ = target_ = value;
}

void SmartAudioPin::setValueSmoothly(float value, std::int32_t blockPosition)
{
    // Until the first block has run, the value jumps instead of ramping.
    if (transitionLength_ == 0.0f || generator_ == &SmartAudioPin::generateFirstBlock)
    {
        setValueInstantly(value, blockPosition);
        return;
    }
    target_ = value;
    if (value == current_)
    {
        generator_ = &SmartAudioPin::generateConstant;
        if (isStreaming())
            announceStreaming(false, blockPosition);
        return;
    }
    const float delta = value - current_;
    if (mode_ != LINEAR && mode_ != ADAPTIVE)
    {
        // Smoothstep start + delta * (3t^2 - 2t^3), t = sample / L, by forward differences; the
        // first step is taken here.
        const float length = transitionLength_;
        const float f = 1.0f / (length * length * length);
        thirdDifference_ = -12.0f * delta * f;
        // Example, delta 1 and length 4: the outputs are 10/64, 32/64 and 54/64, then 1 when the
        // countdown of 3 runs out.
        const float firstStep = (3.0f * length - 2.0f) * delta * f;
        current_ += firstStep;
        countdown_ = static_cast<std::int32_t>(length) - 1;
        const float second = 6.0f * delta * (length - 2.0f) * f;
        increment_ = second + firstStep;
        secondDifference_ = -12.0f * delta * f + second;
        generator_ = &SmartAudioPin::generateCubic;
        announceStreaming(true, blockPosition);
        return;
    }
    if (mode_ == ADAPTIVE)
    {
        // Values that come while a ramp runs speed it up; values after it settled slow it down.
        if (generator_ == &SmartAudioPin::generateLinear)
        {
            if (rate_ < fastestRate_)
                rate_ = std::min(rate_ * 1.05f, fastestRate_);
        }
        else if (rate_ > slowestRate_)
            rate_ = std::max(rate_ * 0.9f, slowestRate_);
    }
    generator_ = &SmartAudioPin::generateLinear;
    // The ramp starts from current_, so a value that comes mid-ramp goes on from where the output
    // is; at rate 1/40 a ramp takes about 40 samples.
    increment_ = delta * rate_;
    announceStreaming(true, blockPosition);
}

void SmartAudioPin::sendPulse(float value, std::int32_t blockPosition)
{
    current_ = target_ = value;
    generator_ = &SmartAudioPin::generatePulse;
    announceStreaming(false, blockPosition);
    // A length of 40.7 gives a pulse of 40 samples.
    countdown_ = static_cast<std::int32_t>(transitionLength_);
}

void SmartAudioPin::setTransitionMode(std::int32_t mode)
{
    mode_ = mode;
    float sampleRate = 0.0f;
    if (vexa::IMpHost* host = getModule()->getHost())
        host->querySampleRate(&sampleRate);
    // Without a host or a sample rate the mode still changes but the rates keep their values.
    if (sampleRate <= 0.0f)
        return;
    // At 48000 Hz: rate 1/720, slowest 1/2400, fastest 1/48 per sample.
    rate_ = 1.0f / (sampleRate * 0.015f);
    slowestRate_ = 1.0f / (sampleRate * 0.05f);
    fastestRate_ = 1.0f / (sampleRate * 0.001f);
}

void SmartAudioPin::setTransitionSamples(float samples)
{
    transitionLength_ = std::max(samples, 1.0f);
    rate_ = 1.0f / transitionLength_;
}

void SmartAudioPin::settleAt(std::int32_t i, std::int32_t end)
{
    // current_ snaps to target_ so float drift in the ramp leaves no offset, and sample i itself
    // holds the target.
    current_ = target_;
    generator_ = &SmartAudioPin::generateConstant;
    announceStreaming(false, i);
    std::fill(buffer_ + i, buffer_ + end, target_);
}

void SmartAudioPin::generateFirstBlock(std::int32_t startPosition, std::int32_t count, bool* settled)
{
    announceStreaming(false, startPosition);
    generator_ = &SmartAudioPin::generateConstant;
    generateConstant(startPosition, count, settled);
}

void SmartAudioPin::generateConstant(std::int32_t startPosition, std::int32_t count, bool*)
{
    // Leaves *settled as the caller set it.
    std::fill(buffer_ + startPosition, buffer_ + startPosition + count, target_);
}

void SmartAudioPin::generateLinear(std::int32_t startPosition, std::int32_t count, bool* settled)
{
    *settled = false;
    const std::int32_t end = startPosition + count;
    for (std::int32_t i = startPosition; i < end; ++i)
    {
        current_ += increment_;
        // Example, from 0 to 1 by 0.3: 0.3, 0.6 and 0.9 are written, then 1.2 passes the target
        // and settleAt writes 1 there.
        const bool short_ = increment_ > 0.0f ? current_ < target_ : current_ > target_;
        if (!short_)
        {
            settleAt(i, end);
            return;
        }
        buffer_[i] = current_;
    }
}

void SmartAudioPin::generateCubic(std::int32_t startPosition, std::int32_t count, bool* settled)
{
    *settled = false;
    const std::int32_t end = startPosition + count;
    for (std::int32_t i = startPosition; i < end; ++i)
    {
        buffer_[i] = current_;
        if (--countdown_ < 0)
        {
            settleAt(i, end);
            return;
        }
        current_ += increment_;
        increment_ += secondDifference_;
        secondDifference_ += thirdDifference_;
    }
}

void SmartAudioPin::generatePulse(std::int32_t startPosition, std::int32_t count, bool*)
{
    // Example, length 40 in blocks of 32: the first block holds the value with countdown left at
    // 8, the second writes 8 samples of it and 24 zeros and announces at the drop.
    const std::int32_t remaining = std::max(countdown_, std::int32_t{0});
    if (remaining >= count)
    {
        countdown_ -= count;
        getModule()->rearmSleepCountdown();
        std::fill(buffer_ + startPosition, buffer_ + startPosition + count, current_);
        return;
    }
    std::fill(buffer_ + startPosition, buffer_ + startPosition + remaining, current_);
    countdown_ = 0;
    // The pulse is over: the output, and the value the pin holds, drop to 0.
    current_ = target_ = 0.0f;
    // When the pulse ended inside this block the generator stays, so the next block, with
    // countdown 0, announces again and only then switches.
    if (remaining == 0)
        generator_ = &SmartAudioPin::generateConstant;
    announceStreaming(false, startPosition + remaining);
    std::fill(buffer_ + startPosition + remaining, buffer_ + startPosition + count, 0.0f);
}
