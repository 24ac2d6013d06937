#pragma once
// Shape writer: prints a node list in shape units as a shape string, each number as printf's "%g"
// would (6 significant digits, "1e-05", "-0"), independent of the process locale.
// Rounding to 6 digits can merge x values closer than that precision, which would turn a shape
// whose x values rise into a text the parser refuses; such a list has all its x values printed in
// their shortest exact form instead, so rising x values always read back rising.

#include "packs/shapers/shapes/shape_string.h"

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
    // True when the 6-digit forms of the x values do not rise although the values do.
    static bool roundingMergesX(const ShapeNode* nodes, int32_t count);
    void appendNumber(float value, bool exact = false);

    std::u16string text_;
};
