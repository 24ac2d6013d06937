/*
 * Plays a shape table once for each rising trigger edge and then holds a level at the end.
 * onPinsChanged parses the shape and fills the table through the shared buildTable routine. It
 * also starts or ends the output stream when the trigger changes. Each sample, renderSamples
 * refreshes the step from `Time`, restarts on a rising edge, and reads the table at position_. It
 * interpolates linearly, or in mode 3 takes the strongest entry passed. renderSamples and
 * strongestPassed share lastIndex_ to mark how far the table has been consumed.
 */
#include "packs/shapers/dsp/shape_pulser.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_table.h"

#include <cmath>

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_ShapePulser", &createDspModule<KV_ShapePulser>);

constexpr int32_t kLast = kShapeTableSize - 1;
} // namespace

KV_ShapePulser::KV_ShapePulser()
{
    registerPin(shape_);
    registerPin(time_);
    registerPin(trigger_);
    registerPin(interpolation_);
    registerPin(signalOut_);
    selectBlockRoutine(&KV_ShapePulser::renderSamples);
}

void KV_ShapePulser::onPinsChanged()
{
    if (shape_.isUpdated())
    {
        count_ = parseTableShape(shape_.getValue(), nodes_);
        if (count_ == 0)
            table_.fill(0.0f);
        else
            buildTable();
    }
    if (interpolation_.isUpdated())
    {
        mode_ = interpolation_.getValue();
        if (count_ != 0)
            buildTable();
    }
    if (trigger_.isUpdated())
    {
        // A trigger that stops streaming while the play is still running leaves the stream on;
        // renderSamples ends it at the shape's end.
        if (trigger_.isStreaming() || trigger_.sampleAt() > 0.0f)
            signalOut_.announceStreaming(true);
        else if (!(position_ < kLast))
            signalOut_.announceStreaming(false);
    }
}

void KV_ShapePulser::buildTable()
{
    ::buildTable(nodes_.data(), count_, mode_, table_.data());
}

void KV_ShapePulser::updateStep(float time)
{
    if (time == lastTime_)
        return;
    float fs = 0.0f;
    if (vexa::IMpHost* host = getHost())
        host->querySampleRate(&fs);
    // Two samples at least; a time that is not a number also takes the shortest.
    const float shortest = 2000.0f / fs;
    // The negated test also sends a time that is not a number, or a negative one, to the shortest
    // time, which spans two samples (about 0.045 ms at 44100 Hz).
    if (!(time >= shortest))
    {
        time = shortest;
        if (time == lastTime_)
            return;
    }
    // A play of N samples reads entry 0 first and entry 4095 last, so it takes N - 1 steps. For
    // example, 1 ms at 44100 Hz gives N = 44.1 and a step of 4095 / 43.1 ≈ 95.0.
    step_ = 4095.0 / (static_cast<double>(fs) * time * 0.001 - 1.0);
    lastTime_ = time;
}

float KV_ShapePulser::strongestPassed(int32_t k)
{
    // The same entry as the previous sample means nothing new was passed.
    if (k == lastIndex_)
        return 0.0f;
    // From k down to the entry after the last index, wrapping from 0 to 4095. The last index can lie
    // past the table (4096 after a play in another mode reached the end), so the scan stops after
    // one full turn at most.
    const int32_t stop = (lastIndex_ + 1) % kShapeTableSize;
    float strongest = 0.0f;
    int32_t i = k;
    for (int32_t visited = 0; visited < kShapeTableSize; ++visited)
    {
        // Entries are compared by magnitude but keep their sign; on a tie, the higher index seen
        // first wins.
        if (std::fabs(table_[i]) > std::fabs(strongest))
            strongest = table_[i];
        if (i == stop)
            break;
        i = i == 0 ? kLast : i - 1;
    }
    lastIndex_ = k;
    return strongest;
}

void KV_ShapePulser::renderSamples(int32_t sampleFrames)
{
    const float* time = time_.getBuffer() + blockPosition;
    const float* trigger = trigger_.getBuffer() + blockPosition;
    float* out = signalOut_.getBuffer() + blockPosition;
    for (int32_t n = 0; n < sampleFrames; ++n)
    {
        updateStep(time[n] * 10.0f);

        const bool triggerOn = trigger[n] > 0.0f;
        if (triggerOn && !previousTrigger_)
        {
            position_ = 0.0;
            // Resetting lastIndex_ lets a mode-3 scan start again from entry 0.
            lastIndex_ = 0;
            triggered_ = true;
            if (!signalOut_.isStreaming())
                signalOut_.announceStreaming(true, blockPosition + n);
        }

        // Past the end, and any position that is not a table position, is finished.
        if (!(position_ >= 0.0 && position_ <= kLast))
        {
            if (signalOut_.isStreaming())
            {
                signalOut_.announceStreaming(false, blockPosition + n);
                // Before any trigger the level stays 0, even though the table ends elsewhere.
                if (triggered_)
                    heldLevel_ = table_[kLast];
            }
        }
        else if (step_ != 0.0)
        {
            const auto k = static_cast<int32_t>(position_);
            if (mode_ == 3)
            {
                heldLevel_ = strongestPassed(k);
            }
            else
            {
                const auto f = static_cast<float>(position_ - k);
                heldLevel_ = (1.0f - f) * table_[k];
                // At the last entry there is no neighbour, so only its own weighted value is used.
                if (k + 1 <= kLast)
                    heldLevel_ += f * table_[k + 1];
                // The entries up to k + 1 count as passed, so switching to mode 3 does not rescan
                // them.
                lastIndex_ = k + 1;
            }
            position_ += step_;
        }
        out[n] = 0.5f * heldLevel_;
        previousTrigger_ = triggerOn;
    }
}
