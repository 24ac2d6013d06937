#pragma once
// Shape tables kept for the whole process: the first module that needs the table of a shape in an
// interpolation mode builds it, every later one (in this instance or another) copies it. A patch
// bends many signals through few curves, and every instance of a plug-in through the same ones, so
// most tables are built once per process instead of once per module on its first block.
//
// A fixed number of tables is kept, in storage of the library's own that no call allocates; once
// every place is taken, further shapes are built each time and not kept. No table is ever dropped,
// so a place is written once, by the thread that claimed it, and read only after it is published.

#include "packs/shapers/shapes/shape_string.h"

#include <cstdint>

// The tables kept at most.
inline constexpr int32_t kKeptShapeTables = 64;

// Fills `table` (kShapeTableSize floats) as buildTable(nodes, count, mode, table) does, from the
// kept table of an equal shape and mode when there is one, else by building it and keeping a copy
// while places are left. True when the table came from a kept one.
// [any thread, no allocation, no lock]
bool buildKeptShapeTable(const ShapeNode* nodes, int32_t count, int32_t mode, float* table);
