#pragma once
// The "Shape Out" pin of the modules that rewrite shapes: it prints a node list as a shape string and
// sends the text only when it differs from the pin's present value (which starts empty), at the
// module's current block position. [audio thread]

#include "shape_pins.h"
#include "shape_string.h"
#include "shape_writer.h"

#include <cstdint>

class ShapeTextOut
{
public:
    // Reserves room in the pin for the longest shape string, so sending never allocates.
    ShapeTextOut();

    // The pin for the module to register.
    StringOutPin& pin() { return pin_; }
    // Writes the first `count` nodes (shape units; 0 gives the empty text) and sends a changed text.
    void send(const ShapeNode* nodes, int32_t count);

private:
    StringOutPin pin_;
    ShapeWriter writer_;
};
