#pragma once
// Shape tables kept for the whole process: the first module that needs the table of a shape in an
// interpolation mode builds it, every later one (in this instance or another) reads the same one. A
// patch bends many signals through few curves, and every instance of a plug-in through the same
// ones, so most tables are built once per process instead of once per module on its first block,
// and a module holds no table of its own.
//
// A fixed number of tables is kept, in storage of the library's own that no call allocates; once
// every place is taken, further shapes are built each time and not kept. No table is ever dropped,
// so a place is written once, by the thread that claimed it, and read only after it is published.

#include "packs/shapers/shapes/shape_string.h"

#include <cstdint>

// The tables kept at most.
inline constexpr int32_t kKeptShapeTables = 64;

// The table (kShapeTableSize floats) that buildTable(nodes, count, mode, table) makes, for `count`
// from 2 to kMaxShapeNodes: the kept table of an equal shape and mode when there is one, else one
// built into a free place and kept, else (every place taken) `own` (kShapeTableSize floats), built
// anew. A kept table never changes and lives as long as the library.
// [any thread, no allocation, no lock]
const float* keptShapeTable(const ShapeNode* nodes, int32_t count, int32_t mode, float* own);
