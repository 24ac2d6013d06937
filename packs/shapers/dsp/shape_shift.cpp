/*
 * Keeps the last parsed shape and offset, and whenever either one changes it resends every node
 * with its y raised by the offset and limited to -5 to 5, leaving x unchanged.
 */
#include "packs/shapers/dsp/shape_shift.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_limits.h"

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_ShapeShift", &createDspModule<KV_ShapeShift>);
} // namespace

KV_ShapeShift::KV_ShapeShift()
{
    registerPin(shapeIn_);
    registerPin(offsetIn_);
    registerPin(shapeOut_.pin());
}

void KV_ShapeShift::onPinsChanged()
{
    bool changed = false;
    if (shapeIn_.isUpdated())
    {
        count_ = parseShapeNodes(shapeIn_.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodes_);
        changed = true;
    }
    // An offset that is unusable, such as infinity in the tests, or equal to the stored one leaves
    // the output alone.
    if (offsetIn_.isUpdated() && isUsableValue(offsetIn_.getValue()) && offsetIn_.getValue() != offset_)
    {
        offset_ = offsetIn_.getValue();
        changed = true;
    }
    if (changed)
        writeShapeText();
}

void KV_ShapeShift::writeShapeText()
{
    for (int32_t i = 0; i < count_; ++i)
        written_[i] = {nodes_[i].x, limitTo(nodes_[i].y + offset_, -5.0f, 5.0f)};
    shapeOut_.send(written_.data(), count_);
}
