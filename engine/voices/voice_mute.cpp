/*
 * Mutes a voice's audio: it passes the input through while the voice-active pin is positive, and
 * fades it out when the pin drops to zero or below. startProcessing sizes two half-sine fade
 * curves, 5 ms and 20 ms at the host sample rate, and either shares them between instances through
 * host shared memory or keeps copies of its own. onPinsChanged reacts only when the active value
 * crosses zero and then switches the block routine, and the fade routine finishes by switching to
 * silence and announcing the end of the stream.
 */
#include "engine/voices/voice_mute.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace
{
// Obtaining and filling the shared curves happen under one process-wide lock, so a voice mute of
// another plug-in instance never reads a curve that is still being filled. Taken only at start.
std::mutex& curveMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Samples of `seconds` at the sample rate, in float and truncated.
int32_t fadeLength(float sampleRate, float seconds)
{
    const float samples = sampleRate * seconds;
    // At 48000 Hz this gives 240 samples for 0.005 s and 960 for 0.02 s. Less than one sample, or
    // a value out of range, gives 0.
    return samples >= 1.0f && samples < 1.0e9f ? static_cast<int32_t>(samples) : 0;
}
} // namespace

VoiceMute::VoiceMute()
{
    registerPin(0, input_);
    registerPin(1, voiceActive_);
    registerPin(2, output_);
    registerPin(3, legacyMode_);
}

void VoiceMute::FillCurve(float* curve, int32_t length)
{
    const float pi = std::numbers::pi_v<float>;
    // Writes length + 1 entries, rising from curve[0] = 0 (sin(-π/2)) to curve[length] = 1. With
    // length 0 the single entry is 1.
    for (int32_t i = 0; i <= length; ++i)
    {
        const float phase = length > 0 ? static_cast<float>(i) / static_cast<float>(length) : 1.0f;
        curve[i] = (std::sin((phase - 0.5f) * pi) + 1.0f) * 0.5f;
    }
}

int32_t VoiceMute::startProcessing()
{
    float sampleRate = 0.0f;
    vexa::IMpHost* host = getHost();
    if (host)
        host->querySampleRate(&sampleRate);
    fastFadeLength_ = fadeLength(sampleRate, 0.005f);
    slowFadeLength_ = fadeLength(sampleRate, 0.02f);

    {
        const std::lock_guard<std::mutex> lock(curveMutex());
        void* fast = nullptr;
        void* slow = nullptr;
        int32_t mustInitialise = 0;
        if (host)
        {
            // Reserves length + 1 floats of 4 bytes each, to match what FillCurve writes.
            host->obtainSharedMemory(u"VoiceMute:FadeCurveFast", &fast, sampleRate, fastFadeLength_ * 4 + 4,
                                     &mustInitialise);
            mustInitialise = 0;
            host->obtainSharedMemory(u"VoiceMute:FadeCurveSlow", &slow, sampleRate, slowFadeLength_ * 4 + 4,
                                     &mustInitialise);
        }
        if (fast && slow)
        {
            if (mustInitialise)
            {
                FillCurve(static_cast<float*>(fast), fastFadeLength_);
                FillCurve(static_cast<float*>(slow), slowFadeLength_);
            }
            fastCurve_ = static_cast<const float*>(fast);
            slowCurve_ = static_cast<const float*>(slow);
        }
        else
        {
            // Without shared memory the module keeps curves of its own.
            ownCurves_.resize(static_cast<size_t>(fastFadeLength_ + slowFadeLength_ + 2));
            FillCurve(ownCurves_.data(), fastFadeLength_);
            FillCurve(ownCurves_.data() + fastFadeLength_ + 1, slowFadeLength_);
            fastCurve_ = ownCurves_.data();
            slowCurve_ = ownCurves_.data() + fastFadeLength_ + 1;
        }
    }

    selectBlockRoutine(&VoiceMute::subProcessPassThrough);
    return vexa::MP_OK;
}

bool VoiceMute::PassesInput() const
{
    return curve_ == nullptr;
}

void VoiceMute::onPinsChanged()
{
    const float value = voiceActive_.getValue();
    const bool active = value > 0.0f;
    // Repeated values on the same side of zero change nothing, so a fade or a legacy start is
    // never restarted.
    if (voiceActive_.isUpdated() && active != lastActive_)
    {
        if (active)
        {
            // No fade-in: an active voice plays at full level at once.
            curve_ = nullptr;
            if (legacyMode_.getValue())
            {
                // With the count at 4, subProcessLegacyStart writes 3 zero samples (the count
                // falls 4→3→2→1) and then passes the input through.
                legacyCount_ = 4;
                selectBlockRoutine(&VoiceMute::subProcessLegacyStart);
            }
            else
            {
                selectBlockRoutine(&VoiceMute::subProcessPassThrough);
            }
        }
        else
        {
            // A negative value, as a stolen voice receives, takes the 5 ms curve, while zero takes
            // the 20 ms curve.
            const bool stolen = value < 0.0f;
            curve_ = stolen ? fastCurve_ : slowCurve_;
            // Counts down from the curve's length, and the first faded sample reads curve[length -
            // 1].
            fadePosition_ = stolen ? fastFadeLength_ : slowFadeLength_;
            selectBlockRoutine(&VoiceMute::subProcessFadeOut);
        }
        lastActive_ = active;
    }

    // Also when only the input's stream state changed: passing it through, the output follows it,
    // so that the voice's monitor hears when its sound stops.
    output_.announceStreaming(PassesInput() ? input_.isStreaming() : fadePosition_ > 0);
}

void VoiceMute::subProcessPassThrough(int32_t startPosition, int32_t sampleFrames)
{
    const float* in = input_.getBuffer() + startPosition;
    std::copy(in, in + sampleFrames, output_.getBuffer() + startPosition);
}

void VoiceMute::subProcessLegacyStart(int32_t startPosition, int32_t sampleFrames)
{
    float* out = output_.getBuffer();
    for (int32_t s = 0; s < sampleFrames; ++s)
    {
        const int32_t position = startPosition + s;
        // The post-decrement tests the old count, so it is the sample at which the count was 1
        // that hands over to pass-through.
        if (legacyCount_-- > 1)
        {
            out[position] = 0.0f;
            continue;
        }
        selectBlockRoutine(&VoiceMute::subProcessPassThrough);
        // Pass-through carries the input's stream state, so a silent input also ends the output
        // stream here.
        if (!input_.isStreaming())
            output_.announceStreaming(false, position);
        subProcessPassThrough(position, sampleFrames - s);
        return;
    }
}

void VoiceMute::subProcessFadeOut(int32_t startPosition, int32_t sampleFrames)
{
    const float* in = input_.getBuffer();
    float* out = output_.getBuffer();
    for (int32_t s = 0; s < sampleFrames; ++s)
    {
        const int32_t position = startPosition + s;
        // When the decrement drops below 0, every curve entry down to 0 has been used and the fade
        // is over.
        if (--fadePosition_ >= 0)
        {
            out[position] = curve_[fadePosition_] * in[position];
            continue;
        }
        // The end of the stream is announced at the first silent sample. The rest of this block is
        // zeroed, and later blocks use the silence routine.
        output_.announceStreaming(false, position);
        std::fill(out + position, out + startPosition + sampleFrames, 0.0f);
        selectBlockRoutine(&VoiceMute::subProcessSilence);
        return;
    }
}

void VoiceMute::subProcessSilence(int32_t startPosition, int32_t sampleFrames)
{
    float* out = output_.getBuffer() + startPosition;
    std::fill(out, out + sampleFrames, 0.0f);
}
