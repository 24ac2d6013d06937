#pragma once
// "KV_ShapeAmp": scales the y values of a shape about a pivot. No audio: all work happens when a pin
// changes. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include "sdk/mp_base.h"

#include <cstdint>

class KV_ShapeAmp : public MpBase2
{
public:
    KV_ShapeAmp();

    // A new shape, pivot (limited to -5 to 5) or gain rewrites the output.
    void onPinsChanged() override;
    // Sends y' = (y - pivot) × gain + pivot, limited to -5 to 5, for every node (x unchanged).
    void writeShapeText();

private:
    StringInPin shapeIn_;
    FloatInPin pivotIn_;
    FloatInPin gainIn_;
    ShapeTextOut shapeOut_;

    ShapeNodes nodes_{};
    ShapeNodes written_{};
    int32_t count_ = 0;
    float pivot_ = 0.0f;
    float gain_ = 1.0f;
};
