/*
 * Blends two shapes whenever a pin changes. onPinsChanged parses either updated shape and a usable
 * morph amount, and brings the shorter shape up to the longer one's node count in equalised_. It
 * then calls writeShapeText, which interpolates node i of one side with node i of the other and
 * sends n_ nodes. If either shape has no nodes, nothing is sent.
 */
#include "packs/shapers/dsp/shape_morpher.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_limits.h"

#include <algorithm>

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_ShapeMorpher", &createDspModule<KV_ShapeMorpher>);
} // namespace

KV_ShapeMorpher::KV_ShapeMorpher()
{
    registerPin(shapeA_);
    registerPin(shapeB_);
    registerPin(morphIn_);
    registerPin(shapeOut_.pin());
}

void KV_ShapeMorpher::onPinsChanged()
{
    bool changed = shapeA_.isUpdated();
    if (shapeA_.isUpdated())
        countA_ = parseShapeNodes(shapeA_.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodesA_);
    if (shapeB_.isUpdated())
    {
        countB_ = parseShapeNodes(shapeB_.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodesB_);
        changed = true;
    }
    if (morphIn_.isUpdated() && isUsableValue(morphIn_.getValue()))
    {
        const float morph = limitTo(morphIn_.getValue(), 0.0f, 1.0f);
        if (morph != morph_)
        {
            morph_ = morph;
            changed = true;
        }
    }

    const int32_t a = countA_;
    const int32_t b = countB_;
    if (a == 0 || b == 0)
    {
        n_ = 0;
    }
    else
    {
        n_ = std::max(a, b);
        // Equalises again only when the shorter side's text is new or the longer side's count
        // moved; a new longer shape with an unchanged count reuses equalised_.
        if (a < b && (shapeA_.isUpdated() || b != previousB_))
            equalisedCount_ = equaliseNodeCounts(nodesA_.data(), equalised_.data(), a, n_);
        else if (a > b && (shapeB_.isUpdated() || a != previousA_))
            equalisedCount_ = equaliseNodeCounts(nodesB_.data(), equalised_.data(), b, n_);
        if (changed)
            writeShapeText();
    }
    previousA_ = a;
    previousB_ = b;
}

void KV_ShapeMorpher::writeShapeText()
{
    // Holds back the blend until equalised_ reaches n_ nodes, so the loop below never reads past a
    // shorter equalisation.
    if (n_ == 0 || (countA_ != countB_ && equalisedCount_ != n_))
        return;
    const ShapeNode* sideA = countA_ < countB_ ? equalised_.data() : nodesA_.data();
    const ShapeNode* sideB = countA_ > countB_ ? equalised_.data() : nodesB_.data();
    const float m = morph_;
    for (int32_t i = 0; i < n_; ++i)
        written_[i] = {sideA[i].x * (1.0f - m) + sideB[i].x * m, sideA[i].y * (1.0f - m) + sideB[i].y * m};
    shapeOut_.send(written_.data(), n_);
}

int32_t KV_ShapeMorpher::equaliseNodeCounts(const ShapeNode* source, ShapeNode* destination, int32_t count,
                                            int32_t n)
{
    std::copy(source, source + count, destination);
    // Example: (0,0)(4,0)(5,3) toward 4 nodes has squared lengths 16 and 10, so (2,0) is inserted
    // after the first node.
    while (count < n && count < kMaxShapeNodes)
    {
        int32_t longest = -1;
        float longestLength = -1.0f;
        for (int32_t j = 0; j + 1 < count; ++j)
        {
            const ShapeNode& p = destination[j];
            const ShapeNode& q = destination[j + 1];
            const float middle = (p.x + q.x) * 0.5f;
            // A segment too short to have a float midpoint strictly inside it is skipped; if every
            // segment is, the loop stops short of n.
            if (!(middle > p.x && middle < q.x))
                continue;
            const float dx = q.x - p.x;
            const float dy = q.y - p.y;
            const float length = dx * dx + dy * dy;
            if (length > longestLength)
            {
                longest = j;
                longestLength = length;
            }
        }
        if (longest < 0)
            break;
        const ShapeNode& p = destination[longest];
        const ShapeNode& q = destination[longest + 1];
        const ShapeNode middle{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f};
        // Moves nodes longest + 1 to count - 1 one place right, opening the slot for the midpoint.
        std::copy_backward(destination + longest + 1, destination + count, destination + count + 1);
        destination[longest + 1] = middle;
        ++count;
    }
    return count;
}
