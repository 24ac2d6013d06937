/*
 * Bends two audio channels through one curve given as shape text. onPinsChanged parses the text
 * into nodes, builds a lookup table from them in the chosen interpolation mode, and then picks one
 * of four render routines from which inputs are streaming. Every routine reads the same table_, so
 * a shape or mode change takes effect on the next slice for both channels. A streaming channel is
 * looked up per sample; a still channel gets one lookup per slice.
 */
#include "waveshaper.h"

#include "pack_factory.h"
#include "shape_table.h"

#include <algorithm>

namespace
{
// The bool exists only so RegisterPlugin runs during static initialisation, once per process.
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_Waveshaper", &createDspModule<KV_Waveshaper>);
} // namespace

KV_Waveshaper::KV_Waveshaper()
{
    registerPin(shape_);
    registerPin(signalIn1_);
    registerPin(signalIn2_);
    registerPin(interpolation_);
    registerPin(signalOut1_);
    registerPin(signalOut2_);
    // Both channels are processed per sample until onPinsChanged calls chooseRoutine.
    selectBlockRoutine(&KV_Waveshaper::renderSamples);
}

void KV_Waveshaper::onPinsChanged()
{
    if (shape_.isUpdated())
    {
        // A text that parses to no shape zeroes the table instead of building from zero nodes.
        nodeCount_ = parseTableShape(shape_.getValue(), nodes_);
        if (nodeCount_ == 0)
            table_.fill(0.0f);
        else
            buildTable();
    }

    if (interpolation_.isUpdated())
    {
        // "UNSUPPORTED" (3) and anything above works as Lagrange.
        const int32_t mode = interpolation_.getValue() > kInterpolationLagrange ? kInterpolationLagrange
                                                                                : interpolation_.getValue();
        // The rebuild depends on the clamped mode, so moving the pin from 3 to 5 maps both values
        // to Lagrange and builds nothing.
        if (mode != mode_)
        {
            mode_ = mode;
            // With no nodes the table stays zeroed; the stored mode is used once a shape arrives.
            if (nodeCount_ != 0)
                buildTable();
        }
    }

    // An output streams exactly when its input does, matching the routine chosen below.
    signalOut1_.announceStreaming(signalIn1_.isStreaming());
    signalOut2_.announceStreaming(signalIn2_.isStreaming());
    chooseRoutine();
}

void KV_Waveshaper::chooseRoutine()
{
    // A channel whose input holds still needs one lookup per slice, not one per sample: patches often
    // leave the second channel unconnected.
    const bool first = signalIn1_.isStreaming();
    const bool second = signalIn2_.isStreaming();
    if (first && second)
        selectBlockRoutine(&KV_Waveshaper::renderSamples);
    else if (first)
        selectBlockRoutine(&KV_Waveshaper::renderFirstStreaming);
    else if (second)
        selectBlockRoutine(&KV_Waveshaper::renderSecondStreaming);
    else
        selectBlockRoutine(&KV_Waveshaper::renderStatic);
}

void KV_Waveshaper::buildTable()
{
    ::buildTable(nodes_.data(), nodeCount_, mode_, table_.data());
}

namespace
{
void shapeStream(const float* table, const float* in, float* out, int32_t count)
{
    lookupShapeTableBlock(table, in, 0.5f, 0.5f, out, count);
}

void shapeStatic(const float* table, const float* in, float* out, int32_t count)
{
    std::fill_n(out, count, lookupShapeTable(table, in[0] + 0.5f) * 0.5f);
}
} // namespace

void KV_Waveshaper::renderSamples(int32_t sampleFrames)
{
    shapeStream(table_.data(), signalIn1_.getBuffer() + blockPosition,
                signalOut1_.getBuffer() + blockPosition, sampleFrames);
    shapeStream(table_.data(), signalIn2_.getBuffer() + blockPosition,
                signalOut2_.getBuffer() + blockPosition, sampleFrames);
}

void KV_Waveshaper::renderFirstStreaming(int32_t sampleFrames)
{
    shapeStream(table_.data(), signalIn1_.getBuffer() + blockPosition,
                signalOut1_.getBuffer() + blockPosition, sampleFrames);
    shapeStatic(table_.data(), signalIn2_.getBuffer() + blockPosition,
                signalOut2_.getBuffer() + blockPosition, sampleFrames);
}

void KV_Waveshaper::renderSecondStreaming(int32_t sampleFrames)
{
    shapeStatic(table_.data(), signalIn1_.getBuffer() + blockPosition,
                signalOut1_.getBuffer() + blockPosition, sampleFrames);
    shapeStream(table_.data(), signalIn2_.getBuffer() + blockPosition,
                signalOut2_.getBuffer() + blockPosition, sampleFrames);
}

void KV_Waveshaper::renderStatic(int32_t sampleFrames)
{
    shapeStatic(table_.data(), signalIn1_.getBuffer() + blockPosition,
                signalOut1_.getBuffer() + blockPosition, sampleFrames);
    shapeStatic(table_.data(), signalIn2_.getBuffer() + blockPosition,
                signalOut2_.getBuffer() + blockPosition, sampleFrames);
}
