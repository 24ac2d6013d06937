#pragma once
// "KV_ShapeShift": offsets the y values of a shape. No audio: all work happens when a pin changes.
// [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include "sdk/mp_base.h"

#include <cstdint>

class KV_ShapeShift : public MpBase2
{
public:
    KV_ShapeShift();

    // A new shape or offset rewrites the output.
    void onPinsChanged() override;
    // Sends y' = y + offset, limited to -5 to 5, for every node (x unchanged).
    void writeShapeText();

private:
    StringInPin shapeIn_;
    FloatInPin offsetIn_;
    ShapeTextOut shapeOut_;

    ShapeNodes nodes_{};
    ShapeNodes written_{};
    int32_t count_ = 0;
    float offset_ = 0.0f;
};
