#include "waveshaper.h"

#include "pack_factory.h"
#include "shape_table.h"

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_Waveshaper", &createDspModule<KV_Waveshaper>);

// The table at v on a 0-to-1 scale: the end entries beyond both ends (and for a v that is not a
// number), linear interpolation between entries otherwise.
inline float lookup(const float* table, float v)
{
    constexpr int32_t last = kShapeTableSize - 1;
    if (v > 1.0f)
        return table[last];
    if (!(v >= 0.0f))
        return table[0];
    const float position = v * static_cast<float>(last);
    const auto k = static_cast<int32_t>(position);
    if (k >= last)
        return table[last];
    const float f = position - static_cast<float>(k);
    return (1.0f - f) * table[k] + f * table[k + 1];
}
} // namespace

KV_Waveshaper::KV_Waveshaper()
{
    registerPin(shape_);
    registerPin(signalIn1_);
    registerPin(signalIn2_);
    registerPin(interpolation_);
    registerPin(signalOut1_);
    registerPin(signalOut2_);
    selectBlockRoutine(&KV_Waveshaper::renderSamples);
}

void KV_Waveshaper::onPinsChanged()
{
    if (shape_.isUpdated())
    {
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
        if (mode != mode_)
        {
            mode_ = mode;
            if (nodeCount_ != 0)
                buildTable();
        }
    }

    signalOut1_.announceStreaming(signalIn1_.isStreaming());
    signalOut2_.announceStreaming(signalIn2_.isStreaming());
}

void KV_Waveshaper::buildTable()
{
    ::buildTable(nodes_.data(), nodeCount_, mode_, table_.data());
}

void KV_Waveshaper::renderSamples(int32_t sampleFrames)
{
    const float* in1 = signalIn1_.getBuffer() + blockPosition;
    const float* in2 = signalIn2_.getBuffer() + blockPosition;
    float* out1 = signalOut1_.getBuffer() + blockPosition;
    float* out2 = signalOut2_.getBuffer() + blockPosition;
    const float* table = table_.data();
    for (int32_t n = 0; n < sampleFrames; ++n)
    {
        out1[n] = lookup(table, in1[n] + 0.5f) * 0.5f;
        out2[n] = lookup(table, in2[n] + 0.5f) * 0.5f;
    }
}
