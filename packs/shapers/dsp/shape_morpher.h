#pragma once
// "KV_ShapeMorpher": blends two shapes node by node. The shape with fewer nodes is first brought to
// the other's node count by splitting its longest segments. No audio: all work happens when a pin
// changes. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include "sdk/mp_base.h"

#include <cstdint>

class KV_ShapeMorpher : public MpBase2
{
public:
    KV_ShapeMorpher();

    // A new shape on either input or a new morph amount (limited to 0 to 1) rewrites the output while
    // both shapes are valid; otherwise the output holds its last text.
    void onPinsChanged() override;
    // Sends the blend (1 - m) × A + m × B of both coordinates of every node.
    void writeShapeText();
    // Copies `count` nodes of `source` to `destination` and splits the longest segment (the first of
    // equally long ones) at its midpoint until there are n nodes. Only segments whose x midpoint lies
    // strictly between their ends are split, so x keeps rising. Returns the count reached (n but for a
    // shape with no segment left to split, which 100 nodes over the x range cannot produce).
    static int32_t equaliseNodeCounts(const ShapeNode* source, ShapeNode* destination, int32_t count,
                                      int32_t n);

private:
    StringInPin shapeA_;
    StringInPin shapeB_;
    FloatInPin morphIn_;
    ShapeTextOut shapeOut_;

    ShapeNodes nodesA_{};
    ShapeNodes nodesB_{};
    ShapeNodes equalised_{};
    ShapeNodes written_{};
    int32_t countA_ = 0;
    int32_t countB_ = 0;
    int32_t previousA_ = 0; // the counts of the previous call, to know when to equalise again
    int32_t previousB_ = 0;
    int32_t equalisedCount_ = 0;
    int32_t n_ = 0;
    float morph_ = 0.0f;
};
