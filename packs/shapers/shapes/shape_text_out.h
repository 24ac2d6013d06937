#pragma once
// The "Shape Out" pin of the modules that rewrite shapes: it prints a node list as a shape string and
// sends the text only when it differs from the pin's present value (which starts empty), at the
// module's current block position. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_writer.h"

#include <cstdint>

class ShapeTextOut
{
public:
    // Reserves room in the pin for the longest shape string, so sending never allocates.
    ShapeTextOut();

    // The pin for the module to register.
    StringOutPin& pin() { return pin_; }
    // Writes the first `count` nodes (shape units; 0 gives the empty text) and sends a changed text.
    // The text is always a shape the waveshapers accept: the ends are put at exactly -5 and 5, and an
    // x that does not rise above the one before (single-precision rounding, of a blend or of parsing
    // close nodes into shape units, can merge them) moves one float step above it (below the
    // next one, near the last x), in `nodes` itself. A list that cannot be made to rise so (nodes crowding
    // the last x) is not sent.
    void send(ShapeNode* nodes, int32_t count);

    // The step above as a function; answers false when the list cannot be made to rise.
    static bool keepXRising(ShapeNode* nodes, int32_t count);

private:
    StringOutPin pin_;
    ShapeWriter writer_;
};
