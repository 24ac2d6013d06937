#include "packs/shapers/dsp/shape_envelope.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_ShapeEnv", &createDspModule<KV_ShapeEnv>);

constexpr float kFadeSamples = 500.0f; // the release cross-fade down to the sustain level
constexpr float kTableEnd = static_cast<float>(kShapeTableSize);
} // namespace

KV_ShapeEnv::KV_ShapeEnv()
{
    registerPin(shape_);
    registerPin(time_);
    registerPin(gate_);
    registerPin(interpolation_);
    registerPin(sustainNode_);
    registerPin(level_);
    registerPin(signalOut_);
    selectBlockRoutine(&KV_ShapeEnv::renderSamples);
}

void KV_ShapeEnv::onPinsChanged()
{
    if (shape_.isUpdated() || time_.isUpdated() || interpolation_.isUpdated() || sustainNode_.isUpdated())
    {
        if (signalOut_.isStreaming())
            pendingRebuild_ = true;
        else
            buildTable();
    }
    if (gate_.isUpdated() && count_ != 0)
        signalOut_.announceStreaming(true);
}

#ifndef TS_OLDER_SHAPER_PACK
void KV_ShapeEnv::onStartEvent()
{
    signalOut_.announceStreaming(false);
}
#endif

void KV_ShapeEnv::buildTable()
{
    count_ = parseShapeNodes(shape_.getValue(), 0.0f, 4095.0f, 0.0f, 1.0f, nodes_);
    mode_ = std::min(interpolation_.getValue(), int32_t{kInterpolationLagrange});

    float fs = 0.0f;
    if (vexa::IMpHost* host = getHost())
        host->querySampleRate(&fs);
    // A `Time` that is not a number gives the shortest time (the comparison fails for it).
    const float shortest = 4096000.0f / fs;
    const float time = shortest < time_.getValue() ? time_.getValue() : shortest;
    step_ = 4095.0f / (time * fs * 0.001f - 1.0f);

    if (count_ != 0)
    {
        TableBuildOptions options;
        options.lowest = 0.0f; // overshoot of Spline and Lagrange below 0 is cut
        // Fractional positions may leave the last entry unwritten: it must not keep an earlier
        // shape's value.
        table_.fill(0.0f);
        ::buildTable(nodes_.data(), count_, mode_, table_.data(), options);
        const int32_t sustain = sustainNode_.getValue();
        sustain_ = sustain >= -1 && sustain <= count_ - 2 ? sustain : -1;
    }

    position_ = -1.0f;
    scale_ = 1.0f;
    fadeCounter_ = 0.0f;
    previousGate_ = false;
}

void KV_ShapeEnv::advance(bool gate)
{
    const bool hasSustain = sustain_ >= 0;
    const float sx = hasSustain ? nodes_[sustain_].x : 0.0f;
    const float sy = hasSustain ? nodes_[sustain_].y : 0.0f;

    if (gate && !previousGate_)
    {
        scale_ = 1.0f;
        fadeCounter_ = 0.0f;
        if (isIdle())
        {
            if (!signalOut_.isStreaming())
                signalOut_.announceStreaming(true);
            position_ = 0.0f;
        }
        else if (lastLevel_ > table_[0])
        {
            // Restart where the shape first reaches the present level; none reaching it ends the run.
            const auto reached = std::find_if(table_.begin(), table_.end(),
                                              [this](float value) { return value >= lastLevel_; });
            position_ = reached == table_.end() ? kTableEnd : static_cast<float>(reached - table_.begin());
        }
        else
        {
            position_ = 0.0f;
        }
        return;
    }
    // An idle envelope waits for the next rising gate: without this a held or falling gate would
    // start the shape again from -1 + step.
    if (isIdle())
        return;

    if (gate)
    {
        if (!(hasSustain && position_ >= sx))
            position_ += step_;
    }
    else if (previousGate_)
    {
        if (!hasSustain)
        {
            position_ += step_;
        }
        else if (lastLevel_ == sy)
        {
            position_ = sx;
        }
        else if (sy > lastLevel_)
        {
            // The rest of the shape continues from the present level.
            scale_ = lastLevel_ / sy;
            position_ = sx;
        }
        else
        {
            fadeCounter_ = kFadeSamples;
            fadeStart_ = lastLevel_;
            fadeTarget_ = sy;
        }
    }
    else if (fadeCounter_ > 0.0f)
    {
        fadeCounter_ -= 1.0f;
        if (fadeCounter_ <= 0.0f)
        {
            position_ = sx;
            fadeCounter_ = 0.0f;
        }
    }
    else
    {
        position_ += step_;
    }
}

float KV_ShapeEnv::levelAtPosition() const
{
    if (fadeCounter_ > 0.0f)
    {
        const float c = fadeCounter_ / kFadeSamples;
        return (1.0f - c) * fadeTarget_ + c * fadeStart_;
    }
    const auto k = static_cast<int32_t>(position_);
    const float f = position_ - static_cast<float>(k);
    float level = (1.0f - f) * table_[k];
    if (k < kShapeTableSize - 1)
        level += f * table_[k + 1];
    return level;
}

void KV_ShapeEnv::renderSamples(int32_t sampleFrames)
{
    float* out = signalOut_.getBuffer() + blockPosition;
    if (count_ == 0)
    {
        std::fill(out, out + sampleFrames, 0.0f);
        if (signalOut_.isStreaming())
            signalOut_.announceStreaming(false, blockPosition + sampleFrames - 1);
        return;
    }

    const float* gate = gate_.getBuffer() + blockPosition;
    const float* levelIn = level_.getBuffer() + blockPosition;
    for (int32_t n = 0; n < sampleFrames; ++n)
    {
        const bool gateOn = gate[n] > 0.0f;
        advance(gateOn);

        float level = 0.0f;
        // A position that is not a number (from a step that is not one) also ends the run.
        if (!(position_ >= 0.0f && position_ < kTableEnd))
        {
            if (signalOut_.isStreaming())
                signalOut_.announceStreaming(false, blockPosition + n);
            position_ = -1.0f;
            if (pendingRebuild_)
            {
                pendingRebuild_ = false;
                buildTable();
            }
        }
        else
        {
            level = levelAtPosition();
        }
        out[n] = levelIn[n] * level * scale_;
        lastLevel_ = level * scale_;
        previousGate_ = gateOn;
    }
}
