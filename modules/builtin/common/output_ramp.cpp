#include "modules/builtin/common/output_ramp.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/plug.h"
#include "engine/core/ug_base.h"
#include "modules/builtin/common/sample_groups.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
using sample_groups::Float4;

ITsAudioMaster* masterOf(const UPlug* plug)
{
    return plug->owner->audioMaster;
}

// Writes n samples of the chain value, value + step, ... one addition after the one before, as the
// engine's own value path rounds, and returns the value after the last. Working on locals rather
// than the members, which the compiler must assume `out` may alias.
float writeChain(float* out, int32_t n, float value, float step)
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

// How many samples from `value` on (at most n) the chain of additions of `step` writes in closed
// form, value + k r. While the value keeps its sign and power of two, [2^e, 2^(e+1)), and every sum
// stays inside it, each sum lies on that range's grid of unit u = 2^(e-23) and rounds to the
// multiple of u nearest the exact sum: the value plus the multiple of u nearest the step, r, the
// same r at every sample unless the step lies halfway between two multiples (where the value's last
// bit decides). So the chain is exactly value + k r, each product and sum exact. 0 where that does
// not hold from here (a value near 0, or not finite, a step halfway, or a sum that leaves the range
// at once); `stepOnGrid` receives r.
int32_t closedFormRun(int32_t n, float value, float step, float& stepOnGrid)
{
    // The value's biased exponent E: its range is [2^(E-127), 2^(E-126)), its unit 2^(E-150).
    const uint32_t biased = (std::bit_cast<uint32_t>(value) >> 23) & 0xFFu;
    if (biased < 27 || biased > 227 || !std::isfinite(step))
        return 0; // a value near 0 or beyond 2^100, or not finite: the chain takes it
    const double low = std::bit_cast<float>(biased << 23);
    const double unit = std::bit_cast<float>((biased - 23) << 23);
    const double high = 2.0 * low - unit;
    // The same chain on the positive side: rounding to nearest is symmetric.
    const double magnitude = std::fabs(static_cast<double>(value));
    const double s = value < 0.0f ? -static_cast<double>(step) : static_cast<double>(step);
    const double units = s / unit;
    if (!(std::fabs(units) < 0x1p30))
        return 0;
    // The nearest whole number (the sum rounds to it, the difference ending the double's digits).
    const double whole = (units + 0x1.8p52) - 0x1.8p52;
    if (std::fabs(units - whole) == 0.5)
        return 0;
    const double r = whole * unit;
    // The sums are the exact sums of the value so far and the step: first + k r for k = 0, 1, ...
    const double first = magnitude + s;
    if (first < low || first > high)
        return 0;
    double run = n;
    if (r > 0.0)
        run = (high - first) / r + 1.0;
    else if (r < 0.0)
        run = (first - low) / -r + 1.0;
    auto samples = static_cast<int32_t>(std::min<double>(run, n));
    // The quotient may round up by one at a range's edge; the last sum decides, computed exactly.
    while (samples > 0 && (first + (samples - 1) * r < low || first + (samples - 1) * r > high))
        --samples;
    stepOnGrid = static_cast<float>(value < 0.0f ? -r : r);
    return samples;
}

} // namespace

// Writes n samples of the chain value, value + step, ... and returns the value after the last, as
// writeChain does, bit for bit. Runs that closedFormRun allows are written four samples at a time,
// each group the one before plus 4 r (exact too); a run is found once for as far as the move goes
// (`ahead` samples from here), and what is left of it serves the next call while it continues the
// same chain.
float OutputRamp::WriteLine(float* out, int32_t n, int32_t ahead, float value, float step)
{
    // Below this a run costs more to find than it saves, and the chain takes the samples.
    constexpr int32_t kShortest = 32;
    int32_t k = 0;
    while (k < n)
    {
        if (runLeft_ <= 0 || value != runValue_ || step != runStep_)
        {
            runLeft_ = closedFormRun(ahead - k, value, step, runGrid_);
            runStep_ = step;
            if (runLeft_ < kShortest)
            {
                runLeft_ = 0;
                const int32_t chained = std::min(n - k, kShortest);
                value = writeChain(out + k, chained, value, step);
                k += chained;
                continue;
            }
        }
        const int32_t run = std::min(runLeft_, n - k);
        const float r = runGrid_;
        Float4 group = sample_groups::splat(value) + Float4{0.0f, 1.0f, 2.0f, 3.0f} * r;
        const Float4 step4 = sample_groups::splat(4.0f * r);
        float* at = out + k;
        int32_t j = 0;
        for (; j + 16 <= run; j += 16)
        {
            sample_groups::store(at + j, group);
            group += step4;
            sample_groups::store(at + j + 4, group);
            group += step4;
            sample_groups::store(at + j + 8, group);
            group += step4;
            sample_groups::store(at + j + 12, group);
            group += step4;
        }
        for (; j + 4 <= run; j += 4)
        {
            sample_groups::store(at + j, group);
            group += step4;
        }
        for (; j < run; ++j)
            at[j] = value + static_cast<float>(j) * r;
        value += static_cast<float>(run) * r;
        runLeft_ -= run;
        runValue_ = value;
        k += run;
    }
    return value;
}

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
            running = WriteLine(out + i + 1, n - 1, remaining - 1, running, firstDifference);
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
