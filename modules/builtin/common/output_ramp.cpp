#include "modules/builtin/common/output_ramp.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/plug.h"
#include "engine/core/ug_base.h"

#include <algorithm>

namespace
{
#if defined(__GNUC__) && !defined(__clang__)
// GCC gathers the chain's stores into vectors at three shuffles per four samples, more than the
// stores it saves: one store a sum is about half an instruction a sample less.
#define LINE_STORES_ONE_BY_ONE __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define LINE_STORES_ONE_BY_ONE
#endif

ITsAudioMaster* masterOf(const UPlug* plug)
{
    return plug->owner->audioMaster;
}

// Writes n samples of a straight move from `value`, one addition of `step` a sample, and returns the
// value after the last. Each sample must round as the engine's own value path rounds (it accumulates
// the same way), so the additions stay a chain; working on locals rather than the members, which the
// compiler must assume `out` may alias, and eight samples a step leave about two and a half
// instructions a sample.
LINE_STORES_ONE_BY_ONE float writeLine(float* out, int32_t n, float value, float step)
{
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
    {
#pragma GCC unroll 8
        for (int32_t j = 0; j < 8; ++j)
        {
            out[k + j] = value;
            value += step;
        }
    }
    for (; k < n; ++k)
    {
        out[k] = value;
        value += step;
    }
    return value;
}
} // namespace

void OutputRamp::SetTarget(int64_t timestamp, float newTarget, int32_t samples)
{
    if (newTarget == target && arrived)
        return;

    arrived = false;
    const int32_t kind = samples <= 0 ? kJump : curveKind;
    cubicMove_ = false;
    lineTail_ = 0;
    switch (kind)
    {
    case kJump:
        samples = 1;
        target = newTarget;
        secondDifference = 0.0f;
        remaining = 0;
        firstDifference = target - current;
        running = target;
        break;
    case kCubic:
        StartCubic(newTarget, samples);
        break;
    default:
        target = newTarget;
        secondDifference = 0.0f;
        remaining = samples - 1;
        firstDifference = (target - current) / static_cast<float>(samples);
        running = current + firstDifference;
        break;
    }

    if (samples > 1)
        output->SendStreamState(timestamp, stream_state::kStreaming);
}

void OutputRamp::FollowLine(int64_t timestamp, float newTarget, int32_t samples)
{
    if (newTarget == target && arrived)
        return;
    samples = std::max(samples, 1);
    // The line starts from the next value the move under way would write: a jump at this very sample
    // (a value just before the line) has not been written yet.
    current = running;
    arrived = false;
    cubicMove_ = false;
    target = newTarget;
    secondDifference = 0.0f;
    remaining = samples - 1;
    firstDifference = (target - current) / static_cast<float>(samples);
    running = samples == 1 ? target : current + firstDifference;
    lineTail_ = samples;
    output->SendStreamState(timestamp, stream_state::kStreaming);
}

void OutputRamp::StartCubic(float newTarget, int32_t samples)
{
    target = newTarget;
    const float d = target - current;
    const float c = static_cast<float>(samples);
    const float r = 1.0f / (c * c * c);
    running = current + (3.0f * c - 2.0f) * d * r;
    firstDifference = (9.0f * c - 14.0f) * d * r;
    secondDifference = (6.0f * c - 24.0f) * d * r;
    thirdDifference = -12.0f * d * r;
    remaining = samples - 1;
    cubicMove_ = true;
}

bool OutputRamp::Render(int32_t start, int32_t count)
{
    float* out = buffer + start;
    for (int32_t i = 0; i < count;)
    {
        if (remaining == 0 && lineTail_ > 0)
        {
            // A followed line arrived: hold its end streaming while the next line may still come.
            running = target;
            firstDifference = secondDifference = 0.0f;
            remaining = lineTail_;
            lineTail_ = 0;
        }
        if (remaining == 0)
        {
            current = running = target;
            std::fill(out + i, out + count, target);
            output->SendStreamState(masterOf(output)->BlockStartClock() + start + i,
                                    stream_state::kSingleValue);
            return false;
        }
        if (!cubicMove_ && secondDifference == 0.0f)
        {
            // A straight move: after its first sample the difference no longer changes (adding a
            // zero leaves it as it is), so the samples up to the arrival need no checks.
            const int32_t n = std::min(count - i, remaining);
            out[i] = running;
            running += firstDifference;
            firstDifference += secondDifference;
            running = writeLine(out + i + 1, n - 1, running, firstDifference);
            remaining -= n;
            i += n;
            continue;
        }
        out[i] = running;
        running += firstDifference;
        firstDifference += secondDifference;
        if (cubicMove_)
            secondDifference += thirdDifference;
        --remaining;
        ++i;
    }
    current = running;
    return true;
}

bool OutputRamp::RenderAndHold(int32_t start, int32_t count)
{
    if (!arrived)
    {
        if (!Render(start, count))
        {
            arrived = true;
            holdCount = masterOf(output)->BlockSize();
        }
        return false;
    }

    std::fill_n(buffer + start, std::clamp(holdCount, 0, count), current);
    const bool maySleep = holdCount <= 0;
    // Counting stops at zero, so a module kept awake for hours cannot wrap the counter.
    if (holdCount > 0)
        holdCount -= count;
    return maySleep;
}

void OutputRamp::StartLinearAtZero(int32_t blockSize)
{
    holdCount = blockSize;
    current = target = 0.0f;
    firstDifference = secondDifference = thirdDifference = 0.0f;
    arrived = false;
    curveKind = kLinear;
    length = 4;
}

void OutputRamp::RestartHold(int32_t blockSize)
{
    if (holdCount > 0)
        holdCount = blockSize;
}
