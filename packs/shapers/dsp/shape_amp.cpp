/*
 * Keeps a scaled copy of the incoming shape. onPinsChanged stores the parsed nodes and a usable
 * pivot and gain, and calls writeShapeText only when one of them changed. writeShapeText
 * recomputes every y from the stored nodes, so repeated pivot or gain changes never compound.
 */
#include "packs/shapers/dsp/shape_amp.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_limits.h"

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_ShapeAmp", &createDspModule<KV_ShapeAmp>);
} // namespace

KV_ShapeAmp::KV_ShapeAmp()
{
    registerPin(shapeIn_);
    registerPin(pivotIn_);
    registerPin(gainIn_);
    registerPin(shapeOut_.pin());
}

void KV_ShapeAmp::onPinsChanged()
{
    bool changed = false;
    if (shapeIn_.isUpdated())
    {
        count_ = parseShapeNodes(shapeIn_.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodes_);
        changed = true;
    }
    if (pivotIn_.isUpdated() && isUsableValue(pivotIn_.getValue()))
    {
        const float pivot = limitTo(pivotIn_.getValue(), -5.0f, 5.0f);
        if (pivot != pivot_)
        {
            pivot_ = pivot;
            changed = true;
        }
    }
    if (gainIn_.isUpdated() && isUsableValue(gainIn_.getValue()) && gainIn_.getValue() != gain_)
    {
        gain_ = gainIn_.getValue();
        changed = true;
    }
    if (changed)
        writeShapeText();
}

void KV_ShapeAmp::writeShapeText()
{
    for (int32_t i = 0; i < count_; ++i)
        written_[i] = {nodes_[i].x, limitTo((nodes_[i].y - pivot_) * gain_ + pivot_, -5.0f, 5.0f)};
    shapeOut_.send(written_.data(), count_);
}
