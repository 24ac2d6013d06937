#pragma once
// Shape writer: prints a node list in shape units as a shape string, each number as printf's "%g"
// would (6 significant digits, "1e-05", "-0"), independent of the process locale.

#include "shape_string.h"

#include <cstdint>
#include <string>

class ShapeWriter
{
public:
    // Reserves room for the longest text of 100 nodes, so writing never allocates.
    ShapeWriter();

    // Returns the shape string of the first `count` nodes (empty for 0); the reference stays valid
    // until the next write. [the owning module's thread]
    const std::u16string& write(const ShapeNode* nodes, int32_t count);

private:
    void appendNumber(float value);

    std::u16string text_;
};
