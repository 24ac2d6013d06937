/*
 * Moves one node of a parsed shape by an x and a y amount, and resends the shape when an input can
 * change the result. onPinsChanged parses the shape, limits the index and stores the moves.
 * writeShapeText copies the parsed nodes into written_ and moves only the copy, so each move
 * starts again from the parsed position.
 */
#include "packs/shapers/dsp/single_node_mod.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/node_position.h"
#include "packs/shapers/shapes/shape_limits.h"

#include <algorithm>

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_SNMod", &createDspModule<KV_SNMod>);

constexpr float kGap = 0.01f; // the least distance kept to a neighbour's x
constexpr int32_t kHighestIndex = 99;
} // namespace

KV_SNMod::KV_SNMod()
{
    registerPin(shapeIn_);
    registerPin(nodeIn_);
    registerPin(moveXIn_);
    registerPin(moveYIn_);
    registerPin(shapeOut_.pin());
}

void KV_SNMod::onPinsChanged()
{
    bool changed = shapeIn_.isUpdated();
    if (shapeIn_.isUpdated())
        count_ = parseShapeNodes(shapeIn_.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodes_);
    if (nodeIn_.isUpdated())
    {
        const int32_t node = nodeIn_.getValue();
        // Any index above 99 becomes 99 and any negative one becomes -1, so node 150 on a
        // three-node shape names no node and the shape is sent unmoved.
        index_ = node > kHighestIndex ? kHighestIndex : (node < 0 ? -1 : node);
        changed = true;
    }
    const bool moveYReceived = moveYIn_.isUpdated() && isUsableValue(moveYIn_.getValue());
    if (moveXIn_.isUpdated() && isUsableValue(moveXIn_.getValue()))
    {
        moveX_ = moveXIn_.getValue();
        // An x move rewrites only for an inner node. A y move arriving in the same change is
        // stored first, so both moves go out in one send.
        if (index_ > 0 && index_ < count_ - 1)
        {
            if (moveYReceived)
                moveY_ = moveYIn_.getValue();
            writeShapeText();
            return;
        }
    }
    if (moveYReceived)
    {
        moveY_ = moveYIn_.getValue();
        if (index_ >= 0 && index_ < count_)
        {
            writeShapeText();
            // Returning after the write keeps a single send per change.
            return;
        }
    }
    if (changed)
        writeShapeText();
}

void KV_SNMod::writeShapeText()
{
    std::copy(nodes_.begin(), nodes_.begin() + count_, written_.begin());
    if (index_ >= 0 && index_ < count_)
    {
        ShapeNode& node = written_[index_];
        if (index_ > 0 && index_ < count_ - 1 && moveX_ != 0.0f)
        {
            float x = node.x + moveX_;
            // Clamped to 0.01 inside each neighbour. With neighbours at 1 and 1.008, both clamps
            // fire and the second gives 0.998; the tests show keepBetweenNeighbours then leaves
            // the node at 1.004.
            if (x < nodes_[index_ - 1].x + kGap)
                x = nodes_[index_ - 1].x + kGap;
            if (x > nodes_[index_ + 1].x - kGap)
                x = nodes_[index_ + 1].x - kGap;
            node.x = keepBetweenNeighbours(nodes_.data(), index_, x);
        }
        if (moveY_ != 0.0f)
            node.y = limitTo(node.y + moveY_, -5.0f, 5.0f);
    }
    shapeOut_.send(written_.data(), count_);
}
