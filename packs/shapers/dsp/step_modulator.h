#pragma once
// "KV_SSMod": sets up to four nodes of a shape. Each of four pin groups names a node, chooses
// whether its x (mode 0) or its y (any other mode) is set, and gives the value. No audio: all work
// happens when a pin changes. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include "sdk/mp_base.h"

#include <array>
#include <cstdint>

class KV_SSMod : public MpBase2
{
public:
    static constexpr int32_t kGroups = 4;

    KV_SSMod();

    // Rewrites the output after a new shape, or a group change that can change a node.
    void onPinsChanged() override;
    // Applies the groups in order to the stored nodes themselves (a node keeps a set value until a
    // new shape arrives) and sends the result. An inner node's x is kept at least 0.01 inside a
    // neighbour it reaches and never at or past one; the end nodes' x never change.
    void writeShapeText();

private:
    struct Group
    {
        IntInPin node;
        EnumInPin mode;
        FloatInPin value;
        int32_t index = -1;
        int32_t storedMode = 1;
        float storedValue = 0.0f;
    };

    StringInPin shapeIn_;
    std::array<Group, kGroups> groups_;
    ShapeTextOut shapeOut_;

    ShapeNodes nodes_{};
    int32_t count_ = 0;
};
