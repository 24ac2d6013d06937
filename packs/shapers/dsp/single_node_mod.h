#pragma once
// "KV_SNMod": moves one node of a shape by an x and a y amount. No audio: all work happens when a pin
// changes. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include "sdk/mp_base.h"

#include <cstdint>

class KV_SNMod : public MpBase2
{
public:
    KV_SNMod();

    // Rewrites the output when the shape or the node index changed, when the x move changed while
    // the index names an inner node, or when the y move changed while it names a node.
    void onPinsChanged() override;
    // Sends the parsed shape with the named node moved (the stored nodes stay as parsed): its x only
    // for an inner node, kept at least 0.01 inside both neighbours and never at or past one of them;
    // its y limited to -5 to 5.
    void writeShapeText();

private:
    StringInPin shapeIn_;
    IntInPin nodeIn_;
    FloatInPin moveXIn_;
    FloatInPin moveYIn_;
    ShapeTextOut shapeOut_;

    ShapeNodes nodes_{};
    ShapeNodes written_{};
    int32_t count_ = 0;
    int32_t index_ = -1;
    float moveX_ = 0.0f;
    float moveY_ = 0.0f;
};
